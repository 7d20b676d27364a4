#pragma once
// The application delegate: everything the application does outside its main
// window starts here. One delegate per process, reachable through the weak
// Delegat::wspolny().
//
// Launch, as ReduzApp::main drives it:
// - "will finish launching" (right after the QApplication exists, before any
//   window or web profile): the single-instance decision over the registry of
//   running copies (platforma::Kopie), then the links in the process's own
//   arguments (the desktop file's %u) enter zdarzenieURL;
// - "did finish launching" (the event loop's first turn): the launch duties
//   (start), or, in a copy that gives way to another running copy, the
//   hand-over of its links to that copy.
//
// The status-bar item is a QSystemTrayIcon whose menu is rebuilt each time it
// opens; a left click opens the same menu. Where no tray host exists, closing
// the last window quits: nothing else would lead back to the application.
//
// Alerts go through Delegat::alert, which tests replace with a recorder.
#include <platforma/Kopie.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMimeData;
struct Wycinek;
class QSystemTrayIcon;
class QTimer;

class Delegat : public QObject {
    Q_OBJECT
public:
    // Records whether the process was started in the background (from the
    // process's own arguments) and becomes Delegat::wspolny().
    Delegat();
    // The same with the arguments given.
    explicit Delegat(const QStringList& argumenty, QObject* rodzic = nullptr);
    ~Delegat() override;

    // The one delegate, while it exists.
    static Delegat* wspolny();

    // The last link accepted by the link intake and when.
    struct OstatniLink {
        QString url;
        QDateTime kiedy;
        bool operator==(const OstatniLink&) const = default;
    };

    // The delegate's fields, in their order.
    // The status-bar item, made by the launch duties.
    std::unique_ptr<QSystemTrayIcon> pasek;
    // The process was started to open a link (a link came before the event loop ran).
    bool startZLinku = false;
    // The process was started with "--start-w-tle" (as one whole argument).
    bool startWTle() const { return startWTle_; }
    // The running copy this copy gives way to.
    std::optional<platforma::Kopie::Kopia> ustepujeDo;
    // Links received while giving way (or before launching finished), in order of arrival.
    QList<QUrl> czekajaceLinki;
    // For the link intake's de-duplication.
    std::optional<OstatniLink> ostatniLink;
    // The repeating needs timer.
    std::unique_ptr<QTimer> zegarPotrzeb;

    // Launch.
    // The single-instance decision, then the links of the process's arguments.
    void applicationWillFinishLaunching();
    // The launch duties, or the give-way path. Runs once.
    void applicationDidFinishLaunching();
    // What builds the scene (the main window) when this copy goes on to run;
    // the argument tells that its window stays hidden. The scene of a test may
    // leave it unset.
    void ustawBudowanieSceny(std::function<void(bool ukryte)> zbuduj);
    // The window stays hidden: the copy gives way, was started by a link or in the background.
    bool oknoUkryte() const { return ustepujeDo.has_value() || startZLinku || startWTle_; }

    // The delegate's own steps, run by the two launch callbacks (and tests).
    // The single-instance decision: lists the running copies of this bundle
    // under the registry's lock, decides, registers this copy when it stays
    // and asks the losers to end.
    void jednaInstancja();
    // The launch duties, in their order. Once.
    void start();
    // The first-start work: the move flag on every start and our desktop file
    // refreshed; once per user, the link handler and the old application's alert.
    void pierwszyStart();

    // The launch duties as a scene built in process runs them (tests and the
    // scene's own constructor): only the move-to-Applications flag.
    void poUruchomieniu();

    // The links among a process's arguments (the first is the program): those
    // that read as a URL with a scheme, up to the question flag "--zapytaj",
    // whose files follow it.
    static QStringList linkiZArgumentow(const QStringList& argumenty);

    // The door of a link that opened the application (its direct object as
    // text): a text that is no URL is ignored; before the event loop runs it
    // marks the start as caused by a link. Every scheme is accepted.
    void zdarzenieURL(const QString& adres);
    // The open-URL callback: links handed over by a later copy. Only links of
    // the flavour's scheme (compared lower-cased) reach obsluzLink, in order.
    void application(const QList<QUrl>& adresy);
    // The one intake of the application's own links: queued while this copy
    // gives way or has not finished launching, else taken (przyjmijLink).
    void obsluzLink(const QUrl& adres);

    // Opens a coding session for an installed fenk, with an optional ticket
    // and optional clip files, and reports failures in alerts.
    void uruchom(const QString& fenk, const std::optional<QString>& kwit, const QStringList& pliki);
    // Asks about a screen clip.
    void zrzutEkranu();

    // Test forms: when set, uruchom and zrzutEkranu call these and nothing else.
    std::function<void(const QString&, const std::optional<QString>&, const QStringList&)> zamiennikUruchom;
    std::function<void()> zamiennikZrzutu;

    // Status-bar menu and activation.
    // Rebuilds the menu: the session submenu of the installed fenki (each
    // fenk's id in its action's data), the clip entry, a separator, the
    // install entry and quit.
    void menuNeedsUpdate(QMenu* menu);
    // Puts the status-bar item up with its menu (start's duty 7); the tooltip
    // is the application's name and the badge's text.
    void ustawPasek();
    // The menu that the status-bar item opens (made once; empty until it opens).
    QMenu* menuPaska() const { return menu_.get(); }
    // Opens a session with no task for the fenk whose id the action carries as text.
    void otworzSesje(QAction* nadawca);
    void zrzutZMenu();
    // Shows the main window, on the install panel unless a link proposed a fenk.
    void pokazOkno();
    // The application became active: the quiet session refresh and the due update check.
    void applicationDidBecomeActive();
    // Reopening: with no visible window, the first window that can become
    // main comes to the front (a new one is built when none is left).
    bool applicationShouldHandleReopen(bool maWidoczneOkna);
    // Closing the last window ends the application only where no tray host
    // exists: there nothing else would lead back to it.
    static bool applicationShouldTerminateAfterLastWindowClosed();
    static bool applicationShouldTerminateAfterLastWindowClosed(bool jestTray) { return !jestTray; }

    // Needs.
    // One needs check of the status file, off the GUI thread; its notice is
    // posted on the GUI thread.
    void sprawdzPotrzeby();
    // The first needs check and the repeating needs timer (start's duties 8 and 9).
    void zacznijPotrzeby();
    // The status file the needs check reads (empty: Potrzeby's default for the home folder).
    void ustawPlikPotrzeb(const QString& plik) { plikPotrzeb_ = plik; }
    // The needs timer's period (default 60 s); takes effect at start.
    void ustawOkresPotrzeb(int ms) { okresPotrzeb_ = ms; }
    static constexpr int okresPotrzeb = 60 * 1000;
    // Posts a desktop notification at once.
    void powiadom(const QString& tytul, const QString& tresc);

    // The one alert: a modal message box with the application in front; the
    // index of the chosen button (the buttons' texts in order; none: one
    // default button, index 0). Tests put a recorder in.
    static int alert(const QString& tytul, const QString& tekst, const QStringList& przyciski = {});
    using Alert = std::function<int(const QString& tytul, const QString& tekst, const QStringList& przyciski)>;
    static void ustawAlert(Alert zamiennik);

    // Link intake and sessions (DelegatLinki.cpp, DelegatSesje.cpp)
    // The de-duplication: the same link text accepted less than 5 s before
    // `teraz` (exactly 5 s counts as old).
    static bool powtorzonyLink(const std::optional<OstatniLink>& ostatni, const QString& url, const QDateTime& teraz);
    static constexpr qint64 przerwaLinkow = 5000;  // ms
    // Test form: the intake's clock (unset: the system clock).
    std::function<QDateTime()> zegarLinkow;
    // Test form: called on the GUI thread once a session start has ended (after
    // its alert), with the error written out, or none when it started.
    std::function<void(const std::optional<QString>& blad)> poStarcie;

    // Clips (DelegatWycinki.cpp)
    // The Services entry: the clip on the clipboard (or what was sent). With
    // none, *blad gets the text of "zapytaj.nothing_to_ask_about" and
    // nothing happens; otherwise the question follows on the GUI thread.
    // Returns whether a clip was taken.
    bool zapytajFenka(const QMimeData& tablica, const QString& daneUzytkownika, QString* blad);
    // The command line's question ("--zapytaj [files…]"): the files when
    // there are any, else this process's clipboard (read once). The error
    // text as zapytajFenka gives it; empty when a clip was taken.
    QString zapytajO(const QStringList& pliki);
    // The fenk to ask: the only one without asking; none installed: the
    // alert and none; several: a chooser of their ids in order.
    std::optional<QString> wybierzFenka();
    // Chooses the fenk, saves the clip and opens a session with its files;
    // an alert and no session when the save fails.
    void zapytaj(const Wycinek& o);
    // The chooser: a modal alert with a pop-up of `pozycje` (the first one
    // selected) and the buttons in order; the chosen item when the first
    // button is pressed, else none. Tests put a recorder in.
    static std::optional<QString> wybor(const QString& tytul, const QStringList& pozycje,
                                        const QStringList& przyciski);
    using Wybor = std::function<std::optional<QString>(const QString& tytul, const QStringList& pozycje,
                                                       const QStringList& przyciski)>;
    static void ustawWybor(Wybor zamiennik);
    // The question of a command line: the files after "--zapytaj", made
    // absolute against `katalog` (the working folder), in order; none
    // without the flag.
    static std::optional<QStringList> plikiPytania(const QStringList& argumenty, const QString& katalog);
    // The give-way path's question: sends this process's question to the
    // copy it gives way to; none when that copy did not take it, else the
    // exit status (1 after printing its answer on standard error when it had
    // nothing to ask about).
    std::optional<int> przekazPytanie(const platforma::Kopie::Kopia& kopia);
    // Test form: called on the GUI thread once a screen capture has ended,
    // with its file when it goes on to the fenk choice, else none.
    std::function<void(const std::optional<QString>& plik)> poZrzucie;

signals:
    // A link of the own scheme reached the link intake.
    void link(const QUrl& adres);

private:
    // The give-way path's hand-over to the copy this copy gives way to.
    void przekaz(int proba);
    // Registers this copy in the registry of running copies (once).
    void zarejestruj();
    // One message from a later copy, all kinds in one place.
    void odbierz(const platforma::Kopie::Wiadomosc& wiadomosc);
    // The links queued before launching finished, to the intake in order.
    void wypuscKolejke();
    // The winner is gone or does not answer: this copy runs after all.
    void przejmij();
    // This copy runs: its scene, the launch duties, then the queued links.
    void uruchomTutaj();
    // Hides every window that can become the main window.
    static void ukryjOkna();

    // Steps 2-6 of the link intake.
    void przyjmijLink(const QUrl& adres);
    // The Services provider (start's duty 4).
    void ustawUslugi();
    // The global hot key (start's duty 5).
    void ustawSkrot();

    bool startWTle_ = false;
    bool wToku_ = false;         // launching has begun and not finished
    bool uruchomiony_ = false;   // launching has finished
    bool wystartowal_ = false;   // start has run
    QStringList argumenty_;
    std::function<void(bool)> budowanieSceny_;
    std::unique_ptr<platforma::Kopie::Rejestracja> rejestracja_;
    std::unique_ptr<QMenu> menu_;
    QString plikPotrzeb_;
    int okresPotrzeb_ = okresPotrzeb;
};
