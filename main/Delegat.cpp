#include "Delegat.h"

#include "Bastion.h"
#include "Handler.h"
#include "JednaInstancja.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "Przeniesienie.h"
#include "Smak.h"

#include <platforma/Foldery.h>
#include <platforma/Pakiet.h>
#include <platforma/Pliki.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QPointer<Delegat> jedyny;
Delegat::Alert& zamiennikAlertu()
{
    static Delegat::Alert a;
    return a;
}

const QString kluczPierwszegoStartu = QStringLiteral("pierwszyStartZrobiony");
// How long the single-instance decision waits for the registry's lock.
constexpr int limitZamkaMs = 5000;
// The hand-over's later try, as the Mac waits for a giving-way copy's rival.
constexpr int czekanieNaRywalaMs = 3000;
// How long a hand-over waits for the winner's answer (a winner still
// building its window answers only once its event loop runs).
constexpr int czekanieNaOdpowiedzMs = 8000;

// The registry's lock: listing, deciding and registering a copy that stays
// happen under it, so a copy meets only copies that decided before it.
class ZamekRejestru {
public:
    ZamekRejestru()
    {
        const QString k = platforma::Kopie::katalog();
        if (!k.isEmpty())
            zamek.emplace(k + QStringLiteral("/zamek"), limitZamkaMs, 10);
    }
    bool trzymany() const { return zamek && zamek->trzymany(); }

private:
    std::optional<platforma::Pliki::Zamek> zamek;
};

std::optional<qint64> numerPakietu(const std::optional<QVariantMap>& info)
{
    if (!info)
        return std::nullopt;
    return JednaInstancja::numer(info->value(QStringLiteral("CFBundleVersion")));
}

bool mozeBycGlownym(const QWidget* w)
{
    return w->windowType() == Qt::Window && !w->parentWidget();
}

} // namespace

Delegat::Delegat(const QStringList& argumenty, QObject* rodzic)
    : QObject(rodzic), startWTle_(argumenty.contains(QStringLiteral("--start-w-tle"))), argumenty_(argumenty)
{
    jedyny = this;
}

Delegat::Delegat() : Delegat(QCoreApplication::arguments()) {}

Delegat::~Delegat()
{
    if (pasek)
        pasek->hide();
}

Delegat* Delegat::wspolny() { return jedyny.data(); }

void Delegat::ustawBudowanieSceny(std::function<void(bool)> zbuduj)
{
    budowanieSceny_ = std::move(zbuduj);
}

QStringList Delegat::linkiZArgumentow(const QStringList& argumenty)
{
    QStringList wynik;
    for (qsizetype i = 1; i < argumenty.size(); ++i) {
        const QString& a = argumenty[i];
        // What follows the question flag are its files, not links.
        if (a == QStringLiteral("--zapytaj"))
            break;
        if (a.startsWith(u'-'))
            continue;
        const QUrl u(a, QUrl::StrictMode);
        if (u.isValid() && !u.scheme().isEmpty())
            wynik << a;
    }
    return wynik;
}

void Delegat::applicationWillFinishLaunching()
{
    wToku_ = true;
    jednaInstancja();
    // The desktop file's %u: the links this process was started with.
    for (const QString& l : linkiZArgumentow(argumenty_))
        zdarzenieURL(l);
}

void Delegat::applicationDidFinishLaunching()
{
    if (uruchomiony_ || wystartowal_)
        return;
    if (!ustepujeDo) {
        uruchomTutaj();
        return;
    }
    // This copy gives way: its window (if a scene stands at all) stays hidden.
    QTimer::singleShot(0, this, &Delegat::ukryjOkna);
    przekaz(0);
}

void Delegat::jednaInstancja()
{
    namespace K = platforma::Kopie;
    const QString id = platforma::Pakiet::identyfikator();
    if (id.isEmpty())
        return;
    JednaInstancja::Decyzja d;
    QList<K::Kopia> inne;
    {
        const ZamekRejestru zamek;
        if (!zamek.trzymany())
            return;   // no usable registry: this copy starts normally, unregistered
        const qint64 mojPid = ::getpid();
        for (const K::Kopia& k : K::lista(id))
            if (k.pid != mojPid)
                inne << k;
        JednaInstancja::Instancja ja;
        ja.pid = static_cast<qint32>(mojPid);
        ja.numer = numerPakietu(platforma::Pakiet::info());
        ja.start = QDateTime::currentDateTimeUtc();
        QList<JednaInstancja::Instancja> opisy;
        for (const K::Kopia& k : inne) {
            JednaInstancja::Instancja i;
            i.pid = static_cast<qint32>(k.pid);
            if (!k.pakiet.isEmpty())
                i.numer = numerPakietu(platforma::Pakiet::infoPakietu(k.pakiet));
            if (k.start.isValid())
                i.start = k.start;
            opisy << i;
        }
        d = JednaInstancja::decyzja(ja, opisy);
        if (!d.ustap)
            zarejestruj();
    }
    for (const qint32 pid : d.zakoncz)
        for (const K::Kopia& k : inne)
            if (k.pid == pid) {
                K::wyslij(k, K::Wiadomosc::zakoncz(), 1000);
                break;
            }
    if (d.ustap)
        for (const K::Kopia& k : inne)
            if (k.pid == *d.ustap)
                ustepujeDo = k;
}

void Delegat::zarejestruj()
{
    if (rejestracja_)
        return;
    const QString id = platforma::Pakiet::identyfikator();
    if (id.isEmpty())
        return;
    auto r = std::make_unique<platforma::Kopie::Rejestracja>();
    if (!r->zarejestruj(platforma::Kopie::opisBiezacej()))
        return;
    connect(r.get(), &platforma::Kopie::Rejestracja::odebrana, this, &Delegat::odbierz);
    rejestracja_ = std::move(r);
}

// Every message of a later copy is dispatched here.
void Delegat::odbierz(const platforma::Kopie::Wiadomosc& w)
{
    using R = platforma::Kopie::Wiadomosc::Rodzaj;
    switch (w.rodzaj) {
    case R::zakoncz:
        Skorupa::wspolna().zakoncz();
        break;
    case R::aktywuj: {
        bool widoczne = false;
        for (QWidget* o : QApplication::topLevelWidgets())
            if (mozeBycGlownym(o) && o->isVisible())
                widoczne = true;
        applicationShouldHandleReopen(widoczne);
        for (QWidget* o : QApplication::topLevelWidgets())
            if (mozeBycGlownym(o) && o->isVisible()) {
                o->raise();
                o->activateWindow();
                break;
            }
        break;
    }
    case R::otworz: {
        QList<QUrl> adresy;
        for (const QString& l : w.linki)
            adresy << QUrl(l);
        application(adresy);
        break;
    }
    case R::zapytaj:
        // Answered before the reply went out (ustawUslugi).
        break;
    }
}

void Delegat::przekaz(int proba)
{
    namespace K = platforma::Kopie;
    if (!ustepujeDo)
        return;
    if (proba > 0) {
        // The winner has ended meanwhile: this copy goes on and takes its links.
        bool jest = false;
        for (const K::Kopia& k : K::lista(ustepujeDo->id))
            if (k.pid == ustepujeDo->pid && k.gniazdo == ustepujeDo->gniazdo)
                jest = true;
        if (!jest) {
            przejmij();
            return;
        }
    }
    bool przyjete = true;
    // A question ("--zapytaj") goes to the winner after the links, in place
    // of the activation; its answer sets this copy's exit status.
    const bool pytanie = plikiPytania(argumenty_, {}).has_value();
    std::optional<int> kod = 0;
    if (!czekajaceLinki.isEmpty()) {
        QStringList linki;
        for (const QUrl& u : std::as_const(czekajaceLinki))
            linki << u.toString(QUrl::FullyEncoded);
        przyjete = K::wyslij(*ustepujeDo, K::Wiadomosc::otworz(linki), czekanieNaOdpowiedzMs);
    } else if (!startWTle_ && !pytanie) {
        przyjete = K::wyslij(*ustepujeDo, K::Wiadomosc::aktywuj(), czekanieNaOdpowiedzMs);
    }
    if (przyjete && pytanie) {
        kod = przekazPytanie(*ustepujeDo);
        przyjete = kod.has_value();
    }
    if (przyjete) {
        // The links are with the winner: this copy ends.
        czekajaceLinki.clear();
        QCoreApplication::exit(kod.value_or(0));
        return;
    }
    if (proba == 0) {
        QPointer<Delegat> ja(this);
        QTimer::singleShot(czekanieNaRywalaMs, this, [ja] {
            if (ja)
                ja->przekaz(1);
        });
        return;
    }
    // Still there but not answering: this copy keeps its links and handles them.
    przejmij();
}

void Delegat::przejmij()
{
    ustepujeDo.reset();
    {
        const ZamekRejestru zamek;
        zarejestruj();
    }
    uruchomTutaj();
}

void Delegat::uruchomTutaj()
{
    if (budowanieSceny_)
        budowanieSceny_(oknoUkryte());
    uruchomiony_ = true;
    wToku_ = false;
    start();
    wypuscKolejke();
}

void Delegat::wypuscKolejke()
{
    const QList<QUrl> linki = std::exchange(czekajaceLinki, {});
    for (const QUrl& u : linki)
        obsluzLink(u);
}

void Delegat::ukryjOkna()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (mozeBycGlownym(w) && w->isVisible())
            w->hide();
}

void Delegat::start()
{
    if (wystartowal_)
        return;
    wystartowal_ = true;
    zarejestruj();
    // 1. Permission to post notices: the desktop asks nobody.
    // 2.
    pierwszyStart();
    // 3.
    if (startZLinku || startWTle_)
        QTimer::singleShot(0, this, &Delegat::ukryjOkna);
    // 4.
    ustawUslugi();
    // 5.
    ustawSkrot();
    // 6.
    Bastion::wspolny().start();
    // 7.
    ustawPasek();
    // 8, 9.
    zacznijPotrzeby();
}

void Delegat::zacznijPotrzeby()
{
    if (zegarPotrzeb)
        return;
    sprawdzPotrzeby();
    // The timer is the delegate's: it goes with it.
    zegarPotrzeb = std::make_unique<QTimer>();
    zegarPotrzeb->setInterval(okresPotrzeb_);
    connect(zegarPotrzeb.get(), &QTimer::timeout, this, &Delegat::sprawdzPotrzeby);
    zegarPotrzeb->start();
}

void Delegat::poUruchomieniu()
{
    // On every start: whether this copy should move into Applications.
    Skorupa::wspolna().ustawPrzeniesc(
        Przeniesienie::potrzebne(platforma::Pakiet::sciezka(), platforma::Foldery::dom()));
}

void Delegat::pierwszyStart()
{
    QPointer<Delegat> ja(this);
    QTimer::singleShot(0, this, [ja] {
        if (ja)
            ja->poUruchomieniu();
    });
    // A moved copy keeps the links working: our desktop file names this executable.
    Handler::odswiez();
    QSettings ustawienia(QSettings::UserScope, Model::identyfikator());
    if (ustawienia.value(kluczPierwszegoStartu).toBool())
        return;
    ustawienia.setValue(kluczPierwszegoStartu, true);
    ustawienia.sync();
    if (!Handler::ustawSiebie())
        return;
    const auto stara = Handler::staraKopia(platforma::Foldery::dom());
    if (!stara)
        return;
    const QString sciezka = *stara;
    QTimer::singleShot(0, this, [sciezka] {
        const int wybor = Delegat::alert(L(QStringLiteral("zapytaj.remove_the_old_xfenkapp")),
                                         L(QStringLiteral("zapytaj.reduz_now_opens_xfenk_links")),
                                         {L(QStringLiteral("zapytaj.move_to_trash")), L(QStringLiteral("zapytaj.keep"))});
        if (wybor == 0)
            platforma::Foldery::doKosza(sciezka);
    });
}

void Delegat::zdarzenieURL(const QString& adres)
{
    const QUrl u(adres, QUrl::StrictMode);
    if (adres.isEmpty() || !u.isValid())
        return;
    if (!uruchomiony_)
        startZLinku = true;
    obsluzLink(u);
}

void Delegat::application(const QList<QUrl>& adresy)
{
    const QString schemat = Handler::schemat();
    for (const QUrl& u : adresy)
        if (!u.scheme().isEmpty() && u.scheme().toLower() == schemat)
            obsluzLink(u);
}

void Delegat::obsluzLink(const QUrl& adres)
{
    // Giving way, or not yet launched: queued, in order of arrival.
    if (ustepujeDo || wToku_) {
        czekajaceLinki << adres;
        return;
    }
    przyjmijLink(adres);
}

bool Delegat::applicationShouldTerminateAfterLastWindowClosed()
{
    return applicationShouldTerminateAfterLastWindowClosed(QSystemTrayIcon::isSystemTrayAvailable());
}

void Delegat::ustawAlert(Alert zamiennik)
{
    zamiennikAlertu() = std::move(zamiennik);
}

int Delegat::alert(const QString& tytul, const QString& tekst, const QStringList& przyciski)
{
    if (const Alert& z = zamiennikAlertu())
        return z(tytul, tekst, przyciski);
    QMessageBox m;
    m.setTextFormat(Qt::PlainText);
    m.setText(tytul);
    m.setInformativeText(tekst);
    // The informative text would be guessed as rich text: it is shown as plain text.
    if (auto* l = m.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        l->setTextFormat(Qt::PlainText);
    m.setIcon(QMessageBox::Information);
    QList<QAbstractButton*> guziki;
    for (const QString& p : przyciski)
        guziki << m.addButton(p, guziki.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (guziki.isEmpty())
        m.addButton(QMessageBox::Ok);
    else
        m.setDefaultButton(qobject_cast<QPushButton*>(guziki.first()));
    m.raise();
    m.activateWindow();
    m.exec();
    const int i = static_cast<int>(guziki.indexOf(m.clickedButton()));
    return guziki.isEmpty() ? 0 : i;
}
