#include "AdresOperatoraWidok.h"

#include "Brama.h"
#include "Czytnik.h"
#include "Napisy.h"
#include "PrzyciskZOpisem.h"
#include "Wyglad.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace AdresOperatora {

QString sciezkaOdpytania(const QString& zlecenie) { return sciezka + u'/' + Brama::segment(zlecenie); }

QString sciezkaPotwierdzenia(const QString& zlecenie)
{
    return sciezkaOdpytania(zlecenie) + QStringLiteral("/potwierdz");
}

QUrl stronaPrzekazywania()
{
    QUrl u;
    u.setScheme(QStringLiteral("https"));
    u.setHost(QStringLiteral("mail.google.com"));
    u.setPath(QStringLiteral("/mail/u/0/"));
    u.setFragment(QStringLiteral("settings/fwdandpop"));
    return u;
}

QJsonObject cialo(const QByteArray& dane) { return Czytnik::obiektZ(dane).value_or(QJsonObject()); }

std::optional<QString> idZlecenia(const QJsonObject& o)
{
    const auto id = Czytnik::tekst(o, u"id");
    if (!id || !Brama::uzytecznySegment(*id))
        return std::nullopt;
    return id;
}

bool kodGotowy(const QString& kod)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, kod);
    int n = 0;
    while (f.toNextBoundary() != -1)
        if (++n > dlugoscKodu)
            return false;
    return n == dlugoscKodu;
}

bool zlozMozna(const QString& adres, const QString& stan, bool wLocie)
{
    return !wLocie && adres.contains(u'@') && stan != nowe;
}

bool potwierdzMozna(const QString& kod, bool wLocie) { return !wLocie && kodGotowy(kod); }

} // namespace AdresOperatora

void AdresOperatoraStan::ustaw(QString AdresOperatoraStan::*pole, const QString& wartosc)
{
    if (this->*pole == wartosc)
        return;
    this->*pole = wartosc;
    emit zmiana();
}

void AdresOperatoraStan::ustawWLocie(bool w)
{
    if (wLocie == w)
        return;
    wLocie = w;
    emit zmiana();
}

namespace {

using namespace AdresOperatora;

// A text field in which Return stays: the sheet around it keeps open.
class Pole : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        QLineEdit::keyPressEvent(e);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            e->accept();
    }
};

QLabel* zawijany(const QString& t, const QFont& f, QWidget* rodzic)
{
    auto* l = Wyglad::etykieta(t, f, rodzic);
    l->setWordWrap(true);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    Wyglad::pokoloruj(l, Wyglad::drugorzedny);
    return l;
}

QString pierwszaJednostka(const Model& m) { return m.reduz().isEmpty() ? QString() : m.reduz().first().fenk; }

QString bladLubPytajnik(const QJsonObject& o) { return Czytnik::tekstLub(o, u"blad", QStringLiteral("?")); }

// One POST of the form, which is in flight until the gate answers: its answer,
// or nothing when the gate cannot be reached (the message says so).
QCoro::Task<std::optional<Model::Wynik>> wyslij(std::shared_ptr<AdresOperatoraStan> s, QPointer<Model> model,
                                                QString droga, Brama::Cialo cialo)
{
    Model::Wynik w;
    try {
        w = co_await model->zapytaj(droga, QStringLiteral("POST"), std::move(cialo));
    } catch (const Brama::BladSieci& e) {
        s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("reduz.i_cannot_reach_the_gate"), e.opis()));
        s->ustawWLocie(false);
        co_return std::nullopt;
    }
    s->ustawWLocie(false);
    co_return w;
}

} // namespace

AdresOperatoraWidok::AdresOperatoraWidok(Model& model, QWidget* rodzic)
    : QWidget(rodzic), model_(model), stan_(std::make_shared<AdresOperatoraStan>())
{
    setObjectName(QStringLiteral("adresOperatora"));
    auto* u = new QVBoxLayout(this);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(10);
    u->addWidget(Wyglad::etykieta(L(QStringLiteral("ustawienia.your_email_for_a_fenk")),
                                  Wyglad::czcionka(Wyglad::Styl::tytul3, QFont::DemiBold), this));
    u->addWidget(zawijany(L(QStringLiteral("ustawienia.the_fenk_accepts_commands_from")), font(), this));
    u->addWidget(zawijany(L(QStringLiteral("ustawienia.google_mailbox_is_connected_in_gmail")), font(), this));

    zJednostkami_ = new QWidget(this);
    auto* j = new QVBoxLayout(zJednostkami_);
    j->setContentsMargins(0, 0, 0, 0);
    j->setSpacing(10);

    auto* wiersz = new QWidget(zJednostkami_);
    auto* w = new QHBoxLayout(wiersz);
    w->setContentsMargins(0, 0, 0, 0);
    w->addWidget(Wyglad::etykieta(L(QStringLiteral("ustawienia.fenk")), font(), wiersz));
    wybor_ = new QComboBox(wiersz);
    wybor_->setObjectName(QStringLiteral("wybor"));
    w->addWidget(wybor_);
    w->addStretch(1);
    j->addWidget(wiersz);

    adres_ = new Pole(zJednostkami_);
    adres_->setObjectName(QStringLiteral("adres"));
    adres_->setPlaceholderText(L(QStringLiteral("ustawienia.namecompanycom")));
    adres_->setMaximumWidth(360);
    j->addWidget(adres_);

    wierszKodu_ = new QWidget(zJednostkami_);
    auto* k = new QVBoxLayout(wierszKodu_);
    k->setContentsMargins(0, 0, 0, 0);
    k->setSpacing(10);
    kod_ = new Pole(wierszKodu_);
    kod_->setObjectName(QStringLiteral("kod"));
    kod_->setPlaceholderText(L(QStringLiteral("ustawienia.6digit_code_from_the_email")));
    kod_->setMaximumWidth(360);
    k->addWidget(kod_);
    const QPointer<Model> m(&model_);
    std::weak_ptr<AdresOperatoraStan> slaby = stan_;
    potwierdz_ = new PrzyciskZOpisem(Opis::potwierdzAdres, true, false, [slaby, m] {
        const auto s = slaby.lock();
        if (s && potwierdzMozna(s->kod, s->wLocie))
            potwierdz(s, m);
    }, wierszKodu_);
    k->addWidget(potwierdz_, 0, Qt::AlignLeft);
    j->addWidget(wierszKodu_);

    zloz_ = new PrzyciskZOpisem(Opis::dodajAdres, true, false, [slaby, m] {
        const auto s = slaby.lock();
        if (s && zlozMozna(s->adres, s->stan, s->wLocie))
            zloz(s, m);
    }, zJednostkami_);
    j->addWidget(zloz_, 0, Qt::AlignLeft);
    google_ = new PrzyciskZOpisem(Opis::podepnijGoogle, false, true, [] {
        const QUrl u = stronaPrzekazywania();
        if (u.isValid())
            QDesktopServices::openUrl(u);
    }, zJednostkami_);
    j->addWidget(google_, 0, Qt::AlignLeft);
    u->addWidget(zJednostkami_);

    brakJednostek_ = zawijany(L(QStringLiteral("ustawienia.you_have_no_fenks_to")), font(), this);
    u->addWidget(brakJednostek_);

    komunikat_ = Wyglad::etykieta({}, Wyglad::czcionka(Wyglad::Styl::objasnienie), this);
    komunikat_->setObjectName(QStringLiteral("komunikat"));
    komunikat_->setWordWrap(true);
    Wyglad::pokoloruj(komunikat_, Wyglad::drugorzedny);
    u->addWidget(komunikat_);

    connect(wybor_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            stan_->ustaw(&AdresOperatoraStan::fenk, wybor_->itemData(i).toString());
    });
    connect(adres_, &QLineEdit::textEdited, this,
            [this](const QString& t) { stan_->ustaw(&AdresOperatoraStan::adres, t); });
    connect(kod_, &QLineEdit::textEdited, this, [this](const QString& t) { stan_->ustaw(&AdresOperatoraStan::kod, t); });
    connect(stan_.get(), &AdresOperatoraStan::zmiana, this, &AdresOperatoraWidok::odswiez);
    connect(&model_, &Model::reduzZmienione, this, [this] {
        zbudujWybor();
        odswiez();
    });
    zbudujWybor();
    odswiez();
}

void AdresOperatoraWidok::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!e->spontaneous() && stan_->fenk.isEmpty()) {
        stan_->ustaw(&AdresOperatoraStan::fenk, pierwszaJednostka(model_));
        zbudujWybor();
    }
}

void AdresOperatoraWidok::zbudujWybor()
{
    // Filling an empty picker would select its first item and announce it:
    // the choice is the state's, set from `fenk` (none when it is not listed).
    const QSignalBlocker blokada(wybor_);
    wybor_->clear();
    int wybrany = -1;
    for (const Fenk& f : model_.reduz()) {
        if (f.fenk == stan_->fenk && wybrany < 0)
            wybrany = wybor_->count();
        wybor_->addItem(f.nazwa, f.fenk);
    }
    wybor_->setCurrentIndex(wybrany);
}

void AdresOperatoraWidok::odswiez()
{
    const AdresOperatoraStan& s = *stan_;
    const bool sa = !model_.reduz().isEmpty();
    zJednostkami_->setVisible(sa);
    brakJednostek_->setVisible(!sa);
    if (adres_->text() != s.adres)
        adres_->setText(s.adres);
    if (kod_->text() != s.kod)
        kod_->setText(s.kod);
    const bool kod = s.stan == czekaNaKod;
    wierszKodu_->setVisible(kod);
    zloz_->setVisible(!kod);
    potwierdz_->przycisk()->setEnabled(potwierdzMozna(s.kod, s.wLocie));
    zloz_->przycisk()->setEnabled(zlozMozna(s.adres, s.stan, s.wLocie));
    komunikat_->setText(s.komunikat);
    komunikat_->setVisible(!s.komunikat.isEmpty());
}

// ---- the requests

QCoro::Task<> AdresOperatoraWidok::zloz(std::shared_ptr<AdresOperatoraStan> s, QPointer<Model> model)
{
    if (!model || s->wLocie)
        co_return;
    s->ustawWLocie(true);
    s->ustaw(&AdresOperatoraStan::komunikat, {});
    Brama::Cialo cialo{{QStringLiteral("fenk"), s->fenk.isEmpty() ? pierwszaJednostka(*model) : s->fenk},
                       {QStringLiteral("adres"), s->adres}};
    const std::optional<Model::Wynik> w = co_await wyslij(s, model, sciezka, std::move(cialo));
    if (!w)
        co_return;
    const QJsonObject o = AdresOperatora::cialo(w->dane);
    const auto id = idZlecenia(o);
    if (w->kod == 202 && id) {
        s->ustaw(&AdresOperatoraStan::zlecenie, *id);
        s->ustaw(&AdresOperatoraStan::stan, nowe);
        s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("ustawienia.request_sent_the_code_is")));
        co_await czekajNaKod(s, model);
    } else if (w->kod == 403) {
        s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("ustawienia.you_are_not_an_operator")));
    } else {
        s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("ustawienia.not_accepted"), w->kod, bladLubPytajnik(o)));
    }
}

QCoro::Task<> AdresOperatoraWidok::czekajNaKod(std::shared_ptr<AdresOperatoraStan> s, QPointer<Model> model)
{
    for (int runda = 0; runda < rundy; ++runda) {
        if (!model)
            co_return;
        // An interrupted sleep is no failure: the round goes on at once.
        const bool spalo = co_await model->zegar().spij(pauza, nullptr);
        Q_UNUSED(spalo);
        if (!model)
            co_return;
        Model::Wynik w;
        try {
            w = co_await model->zapytaj(sciezkaOdpytania(s->zlecenie), QStringLiteral("GET"));
        } catch (const Brama::BladSieci&) {
            continue;
        }
        if (w.kod != 200)
            continue;
        const QJsonObject o = AdresOperatora::cialo(w.dane);
        const auto stan = Czytnik::tekst(o, u"stan");
        if (!stan || *stan == nowe)
            continue;
        const QString powod = Czytnik::tekstLub(o, u"powod");
        s->ustaw(&AdresOperatoraStan::stan, *stan);
        if (*stan == czekaNaKod)
            s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("ustawienia.code_sent_to_type_it"), s->adres));
        else if (*stan == nieUmiem)
            s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("ustawienia.i_cannot_do_this_yet")) + powod);
        else
            s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("ustawienia.stopped"), *stan) + powod);
        co_return;
    }
    s->ustaw(&AdresOperatoraStan::stan, {});
    s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("ustawienia.no_answer_from_the_box")));
}

QCoro::Task<> AdresOperatoraWidok::potwierdz(std::shared_ptr<AdresOperatoraStan> s, QPointer<Model> model)
{
    if (!model || s->wLocie)
        co_return;
    s->ustawWLocie(true);
    Brama::Cialo cialo{{QStringLiteral("kod"), s->kod}};
    const std::optional<Model::Wynik> w =
        co_await wyslij(s, model, sciezkaPotwierdzenia(s->zlecenie), std::move(cialo));
    if (!w)
        co_return;
    const QJsonObject o = AdresOperatora::cialo(w->dane);
    if (w->kod == 200) {
        s->ustaw(&AdresOperatoraStan::stan, potwierdzony);
        s->ustaw(&AdresOperatoraStan::kod, {});
        s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("ustawienia.confirmed_the_box_now_saves")));
    } else if (w->kod == 403) {
        const qint64 pozostalo = Czytnik::calkowita<qint64>(o, u"pozostalo").value_or(0);
        s->ustaw(&AdresOperatoraStan::komunikat, L(QStringLiteral("ustawienia.wrong_code_left"), pozostalo));
    } else {
        s->ustaw(&AdresOperatoraStan::komunikat,
                 L(QStringLiteral("ustawienia.not_confirmed"), w->kod, bladLubPytajnik(o)));
    }
}
