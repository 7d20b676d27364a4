#pragma once
// An X server of the test's own (Xvfb on a free display number), for tests
// that grab the keyboard or press keys with xdotool: nothing they do reaches
// the display other tests share. Start it before the application object and
// call `ustawSrodowisko` so that Qt (platform "xcb") and xdotool use it.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <memory>
#include <unistd.h>

namespace pomoc {

class WlasnyEkran {
public:
    // Starts Xvfb at 1280x1024x24; `dziala()` tells whether it came up.
    WlasnyEkran()
    {
        for (int proba = 0; proba < 40 && !dziala(); ++proba) {
            const int numer = 200 + int((::getpid() + proba * 7) % 700);
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(numer))
                || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(numer)))
                continue;
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(numer), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!p->waitForStarted(5000))
                return;
            // Up when its socket is there; gone when another server took the number.
            const QString gniazdo = QStringLiteral("/tmp/.X11-unix/X%1").arg(numer);
            for (int i = 0; i < 200 && p->state() == QProcess::Running && !QFile::exists(gniazdo); ++i)
                QThread::msleep(50);
            if (p->state() == QProcess::Running && QFile::exists(gniazdo)) {
                numer_ = numer;
                serwer_ = std::move(p);
            } else {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }
    ~WlasnyEkran()
    {
        if (serwer_) {
            serwer_->terminate();
            if (!serwer_->waitForFinished(5000))
                serwer_->kill();
            serwer_->waitForFinished(2000);
        }
    }
    bool dziala() const { return serwer_ != nullptr; }
    QString nazwa() const { return QStringLiteral(":%1").arg(numer_); }
    // DISPLAY and the xcb platform for this process and its children.
    void ustawSrodowisko() const
    {
        qputenv("DISPLAY", nazwa().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    }

private:
    int numer_ = -1;
    std::unique_ptr<QProcess> serwer_;
};

// Runs xdotool with the arguments and waits for it; true on status 0.
inline bool xdotool(const QStringList& argumenty)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("xdotool"), argumenty);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The main of a test class on an X server of its own: the server comes up
// before the application object, and `ekran` points at it while the tests run
// (a test without it says so).
template <class Test>
int naWlasnymEkranie(int argc, char** argv, WlasnyEkran*& ekran)
{
    WlasnyEkran wlasny;
    if (wlasny.dziala())
        wlasny.ustawSrodowisko();
    ekran = &wlasny;
    int wynik = 0;
    {
        QApplication app(argc, argv);
        Test t;
        wynik = QTest::qExec(&t, argc, argv);
    }
    ekran = nullptr;
    return wynik;
}

// A frameless window whose left half is red and right half blue, at
// 100..300 x 100..200 of the screen, shown and drawn (null when it never
// appeared).
inline std::unique_ptr<QWidget> oknoCzerwonoNiebieskie()
{
    auto okno = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    okno->setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::red);
    okno->setPalette(pal);
    auto* prawa = new QWidget(okno.get());
    prawa->setAutoFillBackground(true);
    pal.setColor(QPalette::Window, Qt::blue);
    prawa->setPalette(pal);
    prawa->setGeometry(100, 0, 100, 100);
    okno->setGeometry(100, 100, 200, 100);
    okno->show();
    if (!QTest::qWaitForWindowExposed(okno.get()))
        return nullptr;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return okno;
}

} // namespace pomoc
