#pragma once
// The shared shell state: which service panel the sheet shows (none: the
// sheet is closed), the help topic, the whole state of the self-update, the
// fenk a link proposed and whether the move-to-Applications notice shows; the
// window operations; and the self-update driver, which calls the update rules
// (Aktualizacje), the self-updater (Aktualizator), the placement
// (Przeniesienie) and the access session (ZT) in a fixed order and keeps the
// outcome here.
//
// Everything lives on the GUI thread. Published fields notify on every
// change; plain fields do not.
#include "Aktualizacje.h"
#include "Aktualizator.h"
#include "Model.h"
#include "OpisWersji.h"
#include "Panel.h"
#include "Temat.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Skorupa : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<Panel> panel READ panel WRITE ustawPanel NOTIFY panelChanged)
    Q_PROPERTY(std::optional<Temat> temat READ temat WRITE ustawTemat NOTIFY tematChanged)
    Q_PROPERTY(std::optional<OpisWersji> nowaWersja READ nowaWersja WRITE ustawNowaWersja NOTIFY nowaWersjaChanged)
    Q_PROPERTY(bool ponizejMinimalnej READ ponizejMinimalnej WRITE ustawPonizejMinimalnej NOTIFY ponizejMinimalnejChanged)
    Q_PROPERTY(std::optional<QString> niemozliwoSprawdzic READ niemozliwoSprawdzic WRITE ustawNiemozliwoSprawdzic
                   NOTIFY niemozliwoSprawdzicChanged)
    Q_PROPERTY(bool zmierzonoAktualizacje READ zmierzonoAktualizacje WRITE ustawZmierzonoAktualizacje
                   NOTIFY zmierzonoAktualizacjeChanged)
    Q_PROPERTY(bool trwaAktualizacja READ trwaAktualizacja WRITE ustawTrwaAktualizacja NOTIFY trwaAktualizacjaChanged)
    Q_PROPERTY(std::optional<QString> bladAktualizacji READ bladAktualizacji WRITE ustawBladAktualizacji
                   NOTIFY bladAktualizacjiChanged)
    Q_PROPERTY(std::optional<QString> proponowanyFenk READ proponowanyFenk WRITE ustawProponowanyFenk
                   NOTIFY proponowanyFenkChanged)
    Q_PROPERTY(bool przeniesc READ przeniesc WRITE ustawPrzeniesc NOTIFY przeniescChanged)
    Q_PROPERTY(std::optional<QString> komunikat READ komunikat WRITE ustawKomunikat NOTIFY komunikatChanged)

public:
    // The one shell state of the process (created on first use, never released).
    static Skorupa& wspolna();
    // Every field at its initial value (tests make their own).
    explicit Skorupa(QObject* rodzic = nullptr);
    ~Skorupa() override;

    // ---- Fields, in order (published ones notify, plain ones do not)
    // The panel the service sheet shows; none: the sheet is closed.
    const std::optional<Panel>& panel() const { return panel_; }
    void ustawPanel(std::optional<Panel> v);
    // The topic the how-it-works page is to show.
    const std::optional<Temat>& temat() const { return temat_; }
    void ustawTemat(std::optional<Temat> v);
    // The version on the download host, kept only while it is newer than this build.
    const std::optional<OpisWersji>& nowaWersja() const { return nowaWersja_; }
    void ustawNowaWersja(std::optional<OpisWersji> v);
    // This build is below the minimum of the last good description.
    bool ponizejMinimalnej() const { return ponizejMinimalnej_; }
    void ustawPonizejMinimalnej(bool v);
    // Why the last check could not be made; none after a good check.
    const std::optional<QString>& niemozliwoSprawdzic() const { return niemozliwoSprawdzic_; }
    void ustawNiemozliwoSprawdzic(std::optional<QString> v);
    // At least one check has finished, whatever its outcome.
    bool zmierzonoAktualizacje() const { return zmierzonoAktualizacje_; }
    void ustawZmierzonoAktualizacje(bool v);
    // An installation of a new version runs.
    bool trwaAktualizacja() const { return trwaAktualizacja_; }
    void ustawTrwaAktualizacja(bool v);
    // The message of the last failed installation or restart.
    const std::optional<QString>& bladAktualizacji() const { return bladAktualizacji_; }
    void ustawBladAktualizacji(std::optional<QString> v);
    // Plain: the forced update was tried in this run.
    bool probowanoWymuszonej = false;
    // Plain: the build whose automatic installation failed; the loop leaves it alone.
    std::optional<qint64> odrzuconyNumer;
    // Plain: a replaced bundle waiting for its restart.
    std::optional<QString> gotowaDoRestartu;
    // The fenk an opened link proposed to install.
    const std::optional<QString>& proponowanyFenk() const { return proponowanyFenk_; }
    void ustawProponowanyFenk(std::optional<QString> v);
    // Show the notice that the application should move into Applications
    // (set by the delegate at every start).
    bool przeniesc() const { return przeniesc_; }
    void ustawPrzeniesc(bool v);
    // The outcome text of the last move into Applications (the window shows
    // it in an alert).
    const std::optional<QString>& komunikat() const { return komunikat_; }
    void ustawKomunikat(std::optional<QString> v);
    // Plain: a check runs (a second one is refused).
    bool sprawdzanie = false;
    // Plain: the time of the last successful check.
    std::optional<QDateTime> ostatnieSprawdzenie;

    // ---- Build number
    // "CFBundleVersion" of the main bundle's info dictionary, read once; ""
    // when the dictionary is missing, the key absent or not a string.
    static const QString& numerApki();
    // The same rule over a given dictionary.
    static QString numerZ(const std::optional<QVariantMap>& info);

    // ---- Panels and windows
    // The topic, then the how-it-works panel; the window stays where it is.
    void pokazTemat(Temat t);
    // The proposed fenk, then the install panel; the window stays where it is.
    void doinstalujFenka(const QString& fenk);
    // The panel, then the window to the front.
    void otworzSerwis(Panel p);
    // Raises and activates the first window that can become main. With none
    // left, the scene's window maker builds a new one in this process (the
    // reopen of the application); never a second process.
    static void pokazOkno();
    // What pokazOkno() calls when no window can become main (the scene sets
    // it; empty: nothing happens).
    static void ustawBudowanieOkna(std::function<void()> zbuduj);
    // A main window marked closed never becomes main again (it is on its way out).
    static void oznaczZamkniete(QWidget* okno);
    // Whether a window of the application is in front of the user now:
    // platforma::Okna::naWierzchu over the application's windows.
    static bool oknoNaWierzchu();

    // ---- Self-update driver
    // One check of the version description; true when it was read and understood.
    QCoro::Task<bool> sprawdzAktualizacje();
    // Installs the offered version. Without an expected number (the user's
    // button, the forced update) it restarts as soon as the replacement
    // succeeded; with one (the loop) it installs only while the offer still
    // has that build and restarts at a quiet moment. None: nothing was tried;
    // false: refused or failed (bladAktualizacji says why); true: in place.
    QCoro::Task<std::optional<bool>> zaktualizuj(std::optional<qint64> oczekiwanyNumer = std::nullopt);
    // One step of the automatic loop; the pause before the next one.
    QCoro::Task<std::chrono::seconds> krokAutoaktualizacji();
    // The loop: a step at once, then each step after its pause, until
    // `koniec` is cancelled (a pause in progress ends at once) or the
    // application was asked to end.
    QCoro::Task<> petlaAktualizacji(std::shared_ptr<Anulowanie> koniec);
    // The installed copy a translocated application should switch to. Only a
    // translocated path gets an answer; the tools run on a worker thread.
    QCoro::Task<std::optional<QString>> kopiaDoPrzejscia();
    // A check when none succeeded in the last 600 s before `teraz`.
    QCoro::Task<> sprawdzAktualizacjeJesliPora(QDateTime teraz);
    // The silent session refresh when the token expires within 600 s.
    QCoro::Task<> odswiezSesjeJesliTrzeba();

    // Relaunches the bundle through the relaunch shell (in the background with
    // `wTle`); when the shell started, asks the application to end. False
    // when it could not start.
    bool uruchomPonownie(const QString& pakiet, bool wTle);
    // Ends the application (QCoreApplication::quit(), which returns: the
    // driver starts nothing after it).
    void zakoncz();
    // How many times the application was asked to end (a driver that sees
    // the count change during its work starts nothing more).
    int zakonczenia() const { return zakonczenia_; }

    // ---- Seams (an empty member: the real one)
    struct Otoczenie {
        Model::Zegar zegar;                                        // clock and sleep
        std::function<bool()> oknoNaWierzchu;                      // window probe
        std::function<int()> przebiegi;                            // child processes in flight
        std::function<QString()> numer;                            // the running build number
        std::function<QCoro::Task<Aktualizacje::Odczyt>(std::optional<QString>)> pobierz;   // version read
        std::function<QCoro::Task<Aktualizator::Wynik>(OpisWersji, std::optional<QString>, QString)> podmien;
        QString powloka;                                           // relaunch shell
        std::function<void()> zakoncz;                             // terminate
        QString pakiet;                                            // the running bundle
        QString dom;                                               // the home folder
    };
    void ustawOtoczenie(Otoczenie o);
    // The running bundle and the home folder the driver goes by.
    QString pakiet() const;
    QString dom() const;
    QDateTime teraz() const;

signals:
    void panelChanged();
    void tematChanged();
    void nowaWersjaChanged();
    void ponizejMinimalnejChanged();
    void niemozliwoSprawdzicChanged();
    void zmierzonoAktualizacjeChanged();
    void trwaAktualizacjaChanged();
    void bladAktualizacjiChanged();
    void proponowanyFenkChanged();
    void przeniescChanged();
    void komunikatChanged();

private:
    bool naWierzchu() const;
    int przebiegi() const;
    QString numer() const;

    std::optional<Panel> panel_;
    std::optional<Temat> temat_;
    std::optional<OpisWersji> nowaWersja_;
    bool ponizejMinimalnej_ = false;
    std::optional<QString> niemozliwoSprawdzic_;
    bool zmierzonoAktualizacje_ = false;
    bool trwaAktualizacja_ = false;
    std::optional<QString> bladAktualizacji_;
    std::optional<QString> proponowanyFenk_;
    bool przeniesc_ = false;
    std::optional<QString> komunikat_;

    std::optional<qint64> numerGotowej_;   // the build in gotowaDoRestartu
    int zakonczenia_ = 0;
    Otoczenie otoczenie_;
};
