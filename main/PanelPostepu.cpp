#include "PanelPostepu.h"

#include "Napisy.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrlQuery>

namespace {
std::function<void(const QString&)>& obserwator()
{
    static std::function<void(const QString&)> o;
    return o;
}
} // namespace

void PanelPostepu::ustawObserwatora(std::function<void(const QString& etap)> o)
{
    obserwator() = std::move(o);
}

PanelPostepu::PanelPostepu(const QString& kwit, QObject* rodzic) : QObject(rodzic)
{
    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                                                    | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setAttribute(Qt::WA_DeleteOnClose, false);
    panel_->resize(420, 220);
    panel_->setWindowTitle(kwit.isEmpty() ? L(QStringLiteral("postep.title")) : kwit);

    etap_ = new QLabel(panel_.get());
    etap_->setTextFormat(Qt::PlainText);
    QFont f = etap_->font();
    f.setPointSizeF(13);
    f.setWeight(QFont::DemiBold);
    etap_->setFont(f);
    etap_->setGeometry(16, 12, 388, 20);
    ustawEtap(L(QStringLiteral("postep.starting")));

    tekst_ = new QPlainTextEdit(panel_.get());
    tekst_->setReadOnly(true);
    QFont t = tekst_->font();
    t.setPointSizeF(12);
    tekst_->setFont(t);
    tekst_->document()->setDocumentMargin(4);
    tekst_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tekst_->setGeometry(16, 42, 388, 162);
}

PanelPostepu::~PanelPostepu() = default;

void PanelPostepu::pokaz()
{
    if (const QScreen* ekran = QGuiApplication::primaryScreen()) {
        QRect r = panel_->frameGeometry();
        r.moveCenter(ekran->availableGeometry().center());
        panel_->move(r.topLeft());
    }
    panel_->show();
    panel_->raise();
}

void PanelPostepu::przyjmij(const XFenk::Postep& postep)
{
    using R = XFenk::Postep::Rodzaj;
    switch (postep.rodzaj) {
    case R::kwit:
        ustawEtap(L(QStringLiteral("postep.reading_ticket")));
        break;
    case R::tekst:
        ustawEtap(L(QStringLiteral("postep.fenk_writing")));
        oczekujacy_ += postep.wartosc;
        if (!wypisywanie_) {
            wypisywanie_ = true;
            QMetaObject::invokeMethod(this, &PanelPostepu::wypiszOczekujacy, Qt::QueuedConnection);
        }
        break;
    case R::otwieram:
        ustawEtap(postep.rada ? L(QStringLiteral("postep.opening_logged_out"), *postep.rada)
                              : L(QStringLiteral("postep.opening")));
        break;
    case R::tura:
        ustawEtap(L(QStringLiteral("postep.fenk_writing")));
        break;
    }
}

void PanelPostepu::ustawEtap(const QString& t)
{
    if (etap_->text() == t)
        return;
    etap_->setText(t);
    if (const auto& o = obserwator())
        o(t);
}

void PanelPostepu::wypiszOczekujacy()
{
    wypisywanie_ = false;
    if (oczekujacy_.isEmpty())
        return;
    QTextCursor k(tekst_->document());
    k.movePosition(QTextCursor::End);
    k.insertText(oczekujacy_);
    oczekujacy_.clear();
    QScrollBar* pasek = tekst_->verticalScrollBar();
    pasek->setValue(pasek->maximum());
}

void PanelPostepu::koniec(bool zostaw)
{
    if (!zostaw)
        panel_->close();
}

QString PanelPostepu::nazwaKwitu(const QUrl& url)
{
    if (!url.isValid())
        return {};
    const auto elementy = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [nazwa, wartosc] : elementy)
        if (nazwa == u"kwit")
            return wartosc.isNull() ? QString() : wartosc;
    return {};
}
