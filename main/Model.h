#pragma once
// The installer's state: the road from the tools check through sign-in, the
// unit list and the access request to the run of the installer script, and
// the gate client that the road and the settings page send their requests
// through. One instance per process, confined to the main thread.
#include "Brama.h"
#include "Fenk.h"
#include "Wjazd.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The process-wide notifier of the application's own notifications (by name).
class Powiadomienia : public QObject {
    Q_OBJECT
public:
    static Powiadomienia& wspolne();
    void wyslij(const QString& nazwa) { emit powiadomienie(nazwa); }
signals:
    void powiadomienie(const QString& nazwa);
};

// A cancel token for a waiting loop: `anuluj()` ends the wait in progress.
class Anulowanie : public QObject {
    Q_OBJECT
public:
    bool anulowano() const { return anulowano_; }
    void anuluj()
    {
        if (anulowano_)
            return;
        anulowano_ = true;
        emit anulowane();
    }
signals:
    void anulowane();

private:
    bool anulowano_ = false;
};

class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(Etap etap READ etap WRITE ustawEtap NOTIFY etapZmieniony)
    Q_PROPERTY(Krok krok READ krok NOTIFY krokZmieniony)
    Q_PROPERTY(QList<Fenk> reduz READ reduz WRITE ustawReduz NOTIFY reduzZmienione)
    Q_PROPERTY(std::optional<Fenk> wybrany READ wybrany WRITE ustawWybrany NOTIFY wybranyZmieniony)
    Q_PROPERTY(QString email READ email WRITE ustawEmail NOTIFY emailZmieniony)
    Q_PROPERTY(QString log READ log WRITE ustawLog NOTIFY logZmieniony)
    Q_PROPERTY(QString biezacaLinia READ biezacaLinia NOTIFY logZmieniony)
    Q_PROPERTY(QString status READ status WRITE ustawStatus NOTIFY statusZmieniony)
    Q_PROPERTY(QString narzedziaPowod READ narzedziaPowod WRITE ustawNarzedziaPowod NOTIFY narzedziaPowodZmieniony)
    Q_PROPERTY(bool narzedziaLicencja READ narzedziaLicencja WRITE ustawNarzedziaLicencja NOTIFY narzedziaLicencjaZmieniona)
    Q_PROPERTY(QString narzedziaKomunikat READ narzedziaKomunikat WRITE ustawNarzedziaKomunikat NOTIFY narzedziaKomunikatZmieniony)
    Q_PROPERTY(QString ideInstalatora READ ideInstalatora WRITE ustawIdeInstalatora NOTIFY ideInstalatoraZmienione)
    Q_PROPERTY(std::optional<Fenk> pytanyFenk READ pytanyFenk WRITE ustawPytanyFenk NOTIFY pytanyFenkZmieniony)
    Q_PROPERTY(std::optional<QString> stanNa READ stanNa WRITE ustawStanNa NOTIFY stanNaZmieniony)
    Q_PROPERTY(std::optional<QString> bladOdswiezenia READ bladOdswiezenia WRITE ustawBladOdswiezenia NOTIFY bladOdswiezeniaZmieniony)

public:
    explicit Model(QObject* rodzic = nullptr);
    ~Model() override;

    // ---- Published fields
    const Etap& etap() const { return etap_; }
    // Sets the stage and, in the same step, the step that belongs to it (a
    // failure keeps the step at which the road stopped).
    void ustawEtap(const Etap& e);
    Krok krok() const { return krok_; }
    const QList<Fenk>& reduz() const { return reduz_; }
    void ustawReduz(const QList<Fenk>& v);
    const std::optional<Fenk>& wybrany() const { return wybrany_; }
    void ustawWybrany(const std::optional<Fenk>& v);
    const QString& email() const { return email_; }
    void ustawEmail(const QString& v);
    // The log: what the installer script wrote. It changes in two ways: set
    // as a whole (`ustawLog`, announced at once) or grown at its end by the
    // running script (`dopiszLog`), announced at most once a frame while the
    // output streams, so a chatty script costs the window one refresh a frame.
    const QString& log() const { return log_; }
    void ustawLog(const QString& v);
    // Raised each time the log is set as a whole: between two raises the log
    // only grew at its end, so a view that showed it may append what follows.
    quint64 wydanieLogu() const { return wydanieLogu_; }
    // Kept as the log grows: the cost of a piece is that piece's own length.
    QString biezacaLinia() const { return biezacaLinia_.tekst(); }
    const QString& status() const { return status_; }
    void ustawStatus(const QString& v);
    const QString& narzedziaPowod() const { return narzedziaPowod_; }
    void ustawNarzedziaPowod(const QString& v);
    bool narzedziaLicencja() const { return narzedziaLicencja_; }
    void ustawNarzedziaLicencja(bool v);
    const QString& narzedziaKomunikat() const { return narzedziaKomunikat_; }
    void ustawNarzedziaKomunikat(const QString& v);
    const QString& ideInstalatora() const { return ideInstalatora_; }
    void ustawIdeInstalatora(const QString& v);
    const std::optional<Fenk>& pytanyFenk() const { return pytanyFenk_; }
    void ustawPytanyFenk(const std::optional<Fenk>& v);
    const std::optional<QString>& stanNa() const { return stanNa_; }
    void ustawStanNa(const std::optional<QString>& v);
    const std::optional<QString>& bladOdswiezenia() const { return bladOdswiezenia_; }
    void ustawBladOdswiezenia(const std::optional<QString>& v);

    // ---- Plain fields (changing them redraws nothing)
    std::optional<QDateTime> ostatniOdczytListy;  // when the last list read started
    bool odczytujeListe = false;                  // a list read runs
    bool wystartowal = false;                     // the installer window has appeared
    bool czekamNaNarzedzia = false;               // the wait for the tools' installation runs
    QString token;                                // the access token from sign-in; memory only

    // ---- Statics
    // The application's fixed reverse-domain identifier.
    static QString identyfikator();
    // The name of the signed-in notification, sent through Powiadomienia.
    static QString zalogowanoPowiadomienie();
    // "CFBundleShortVersionString" of the main bundle when it is a string, else "".
    static const QString& wersja();
    static QString wersjaZ(const std::optional<QVariantMap>& info);
    // The coding assistants the picker offers, in order.
    struct Asystent {
        QString ide;
        QString nazwa;
        bool operator==(const Asystent&) const = default;
    };
    static const QList<Asystent>& narzedzia();
    // The last line of a log that is not empty after trimming spaces and tabs; "".
    static QString biezacaLinia(const QString& log);
    // The first such line, or "kod " and the status when there is none.
    static QString pierwszaLinia(const QString& tekst, int kod);
    // What the failure card copies.
    static QString szczegoly(const QString& nazwaApki, const QString& wersja, const QString& tekst,
                             const QString& log);

    // ---- Hooks of the road
    // A successful sign-in: keeps the token, sends the signed-in notification
    // and starts a first list read.
    void zalogowano(const QString& token);
    // The sign-out reset.
    void wylogowano();
    void wrocDoListy();
    void kopiujDoSchowka(const QString& tekst);
    void kopiujSzczegoly(const QString& tekst);

    // ---- Gate client
    struct Wynik {
        QByteArray dane;
        int kod = 0;
    };
    // One request: token from the access session (else `token`), 60 s limit.
    // Throws Brama::BladSieci when no answer came.
    QCoro::Task<Brama::Odpowiedz> jednoZapytanie(QString sciezka, QString metoda,
                                                 std::optional<Brama::Cialo> cialo = std::nullopt);
    // One request with the lapse rule: a lapsed session is refreshed silently
    // and the request repeated once; still lapsed, the token is forgotten, the
    // list returns to sign-in and a 200 is reported as 401.
    QCoro::Task<Wynik> zapytaj(QString sciezka, QString metoda, std::optional<Brama::Cialo> cialo = std::nullopt);

    // ---- Unit list
    QCoro::Task<> odczytajListe(bool odswiezenie);
    // Re-reads when the list shows and a read is due at `teraz` (none: now).
    QCoro::Task<> odswiezReduzJesliPora(std::optional<QDateTime> teraz = std::nullopt);
    // Every 1800 s re-reads the list when due; ends once `koniec` is cancelled.
    QCoro::Task<> petlaOdswiezaniaFenkow(std::shared_ptr<Anulowanie> koniec);
    // Takes the installer's assistant from the link script's chosen target.
    QCoro::Task<> odswiezIde();

    // ---- Access request and installer run
    void wjazd(const Fenk& f);
    QString podpowiedzIde(const Fenk& f) const;
    void potwierdzIde(const Fenk& f, const QString& ide);
    // Starts the access request; nothing while one or an installer run is under way.
    void startWjazdu(const Fenk& f);
    // Launches the installer script with the coupon; nothing while a run is under way.
    void zainstaluj(const Fenk& f, const QString& kupon, const QString& kuponUrl);
    // Appends a piece of the installer's output to the log (the run hands
    // every piece over on the main thread).
    void dopiszLog(const QString& tekst);
    // The least time between two announcements of a growing log: a frame.
    static constexpr int odstepLogu = 16;   // ms
    bool wjazdTrwa() const { return wjazdTrwa_; }
    bool instalacjaTrwa() const { return instalacjaTrwa_; }

    // ---- Seams for tests
    // Sends one request (the gate over the network when empty).
    using Transport = std::function<QCoro::Task<Brama::Odpowiedz>(Brama::Zapytanie)>;
    void ustawTransport(Transport t) { transport_ = std::move(t); }
    // The clock and the sleep (true: slept; false: the wait was cancelled).
    struct Zegar {
        std::function<QDateTime()> teraz;
        std::function<QCoro::Task<bool>(std::chrono::milliseconds, std::shared_ptr<Anulowanie>)> spij;
    };
    void ustawZegar(Zegar z);
    static Zegar zegarSystemowy();
    // The clock in force (the settings page's waits sleep through it too).
    const Zegar& zegar() const { return zegar_; }
    // The home folder the installer's install folder lies under.
    void ustawDom(const QString& dom) { dom_ = dom; }

signals:
    void etapZmieniony();
    void krokZmieniony();
    void reduzZmienione();
    void wybranyZmieniony();
    void emailZmieniony();
    void logZmieniony();
    void statusZmieniony();
    void narzedziaPowodZmieniony();
    void narzedziaLicencjaZmieniona();
    void narzedziaKomunikatZmieniony();
    void ideInstalatoraZmienione();
    void pytanyFenkZmieniony();
    void stanNaZmieniony();
    void bladOdswiezeniaZmieniony();

private:
    // The lapse rule applied to an answer; `ponow` repeats the request. With
    // `skutki` false the answer is still judged, but the token and the stage
    // are left alone (a read overtaken by a sign-out).
    QCoro::Task<Brama::Odpowiedz> regulaWygasniecia(Brama::Odpowiedz odp,
                                                    std::function<QCoro::Task<Brama::Odpowiedz>()> ponow,
                                                    std::function<bool()> skutki);
    QCoro::Task<Wynik> zapytajDla(QString sciezka, QString metoda, std::optional<Brama::Cialo> cialo,
                                  std::function<bool()> skutki);
    QCoro::Task<> przebiegWjazdu(Fenk f);
    void zakonczInstalacje(const Fenk& f, int kod);
    // Announces a grown log now when an announcement is due.
    void oglosLog();

    Etap etap_ = Etap::narzedzia();
    Krok krok_ = Krok::narzedzia;
    QList<Fenk> reduz_;
    std::optional<Fenk> wybrany_;
    QString email_, log_, status_, narzedziaPowod_, narzedziaKomunikat_, ideInstalatora_;
    bool narzedziaLicencja_ = false;
    std::optional<Fenk> pytanyFenk_;
    std::optional<QString> stanNa_, bladOdswiezenia_;
    quint64 wydanieLogu_ = 0;
    Wjazd::BiezacaLinia biezacaLinia_;
    QTimer* odstepOgloszen_;     // runs for a frame after each announcement of a grown log
    bool logCzeka_ = false;      // the log grew since it was last announced

    Transport transport_;
    Zegar zegar_;
    QString dom_;
    quint64 pokolenieListy_ = 0;  // raised by a sign-out and by every first read
    bool wjazdTrwa_ = false;
    bool instalacjaTrwa_ = false;
};
