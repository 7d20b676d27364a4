#include "NakladkaZrzutu.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QWindow>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrzut {

QRect obszarUrzadzenia(QPoint poczatek, QPoint koniec, qreal dpr, QSize rozmiar)
{
    if (dpr <= 0)
        dpr = 1;
    const int x1 = int(std::lround(std::min(poczatek.x(), koniec.x()) * dpr));
    const int y1 = int(std::lround(std::min(poczatek.y(), koniec.y()) * dpr));
    const int x2 = int(std::lround(std::max(poczatek.x(), koniec.x()) * dpr));
    const int y2 = int(std::lround(std::max(poczatek.y(), koniec.y()) * dpr));
    const QRect r(QPoint(x1, y1), QSize(x2 - x1, y2 - y1));
    if (r.isEmpty())
        return {};
    return r.intersected(QRect(QPoint(0, 0), rozmiar));
}

Nakladka::Nakladka(QPixmap obraz, QWidget* rodzic)
    : QWidget(rodzic, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::X11BypassWindowManagerHint | Qt::Tool),
      obraz_(std::move(obraz))
{
    setWindowTitle(QStringLiteral("screencapture"));
    setCursor(Qt::CrossCursor);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const qreal dpr = obraz_.devicePixelRatio() > 0 ? obraz_.devicePixelRatio() : 1;
    resize((QSizeF(obraz_.size()) / dpr).toSize());
    ponow_.setInterval(50);
    connect(&ponow_, &QTimer::timeout, this, &Nakladka::sprobujChwycic);
}

void Nakladka::pokazNa(QScreen* ekran)
{
    if (ekran)
        setGeometry(ekran->geometry());
    show();
    raise();
    activateWindow();
}

void Nakladka::chwyc()
{
    proby_ = 0;
    sprobujChwycic();
}

void Nakladka::sprobujChwycic()
{
    QWindow* okno = windowHandle();
    const bool klawiatura = okno && okno->setKeyboardGrabEnabled(true);
    if (okno)
        okno->setMouseGrabEnabled(true);
    // About three seconds of tries; input still reaches the overlay under the
    // pointer without the grab.
    if (klawiatura || ++proby_ > 60)
        ponow_.stop();
    else if (!ponow_.isActive())
        ponow_.start();
}

std::optional<QRect> Nakladka::zaznaczenie() const
{
    if (!poczatek_)
        return std::nullopt;
    return QRect(*poczatek_, koniec_).normalized();
}

void Nakladka::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, obraz_);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
    if (const auto z = zaznaczenie(); z && !z->isEmpty()) {
        const QRect r(z->topLeft(), z->size());
        const qreal dpr = obraz_.devicePixelRatio() > 0 ? obraz_.devicePixelRatio() : 1;
        p.drawPixmap(r, obraz_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toRect());
        p.setPen(QPen(QColor(255, 255, 255), 1, Qt::DashLine));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void Nakladka::mousePressEvent(QMouseEvent* e)
{
    if (skonczona_)
        return;
    if (e->button() == Qt::RightButton) {
        skonczona_ = true;
        emit anulowano();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    poczatek_ = e->position().toPoint();
    koniec_ = *poczatek_;
    update();
}

void Nakladka::mouseMoveEvent(QMouseEvent* e)
{
    if (skonczona_ || !poczatek_)
        return;
    koniec_ = e->position().toPoint();
    update();
}

void Nakladka::mouseReleaseEvent(QMouseEvent* e)
{
    if (skonczona_ || !poczatek_ || e->button() != Qt::LeftButton)
        return;
    koniec_ = e->position().toPoint();
    skonczona_ = true;
    const QRect r = obszarUrzadzenia(*poczatek_, koniec_, obraz_.devicePixelRatio(), obraz_.size());
    if (r.isEmpty()) {
        emit anulowano();
        return;
    }
    QImage wycinek = obraz_.toImage().copy(r);
    wycinek.setDevicePixelRatio(1);
    emit wybrano(wycinek);
}

void Nakladka::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && !skonczona_) {
        skonczona_ = true;
        emit anulowano();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool zapiszNowy(const QString& cel, const QByteArray& dane, QString* blad)
{
    const auto niepowodzenie = [blad](const QString& dlaczego) {
        if (blad)
            *blad = dlaczego;
        return false;
    };
    const QFileInfo info(cel);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray nazwa = QFile::encodeName(info.fileName());
    if (nazwa.isEmpty())
        return niepowodzenie(QStringLiteral("no file name"));
    const int kat = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (kat < 0)
        return niepowodzenie(QString::fromLocal8Bit(std::strerror(errno)));

    QByteArray tymczasowa;
    int fd = -1;
    for (int proba = 0; proba < 16 && fd < 0; ++proba) {
        tymczasowa = "." + nazwa + "." + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        fd = ::openat(kat, tymczasowa.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const QString p = QString::fromLocal8Bit(std::strerror(errno));
        ::close(kat);
        return niepowodzenie(p);
    }
    bool dobrze = ::fchmod(fd, 0600) == 0;
    const char* p = dane.constData();
    qsizetype zostalo = dane.size();
    while (dobrze && zostalo > 0) {
        const ssize_t n = ::write(fd, p, size_t(zostalo));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            dobrze = false;
            break;
        }
        p += n;
        zostalo -= n;
    }
    int kod = dobrze ? 0 : errno;
    if (dobrze && ::fsync(fd) != 0) {
        dobrze = false;
        kod = errno;
    }
    ::close(fd);
    // Moved in only where nothing is: an existing file or link stays.
    if (dobrze && ::renameat2(kat, tymczasowa.constData(), kat, nazwa.constData(), RENAME_NOREPLACE) != 0) {
        dobrze = false;
        kod = errno;
    }
    if (!dobrze)
        ::unlinkat(kat, tymczasowa.constData(), 0);
    ::close(kat);
    if (!dobrze)
        return niepowodzenie(QString::fromLocal8Bit(std::strerror(kod ? kod : EIO)));
    return true;
}

} // namespace zrzut
