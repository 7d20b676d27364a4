#pragma once
// The installer's sign-in step: a web view on the gate's unit-list page that
// ends sign-in as soon as the access service's session cookie for the gate
// host is in the shared cookie store.
#include <QList>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QPointer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

class Model;
class QWebEngineView;

Q_DECLARE_LOGGING_CATEGORY(logLogowania)

class Logowanie : public QWidget {
    Q_OBJECT
public:
    // Shows the web view warmed by rozgrzej() when there is one, else a new
    // one; the page starts loading once the shared profile's cookie mirror
    // is ready (at once when it is).
    explicit Logowanie(Model& model, QWidget* rodzic = nullptr);
    ~Logowanie() override;

    // Starts the web engine ahead of the view, so that its page loads on a
    // running engine: makes the shared profile and, hidden in `okno` (the
    // window the view will be shown in), the web view that the next sign-in
    // view takes over, its page set up but loading nothing. Main thread; a
    // call while such a view waits does nothing.
    static void rozgrzej(QWidget* okno);

    // Watches the cookie store and the pages that finish loading, and decides.
    class Koordynator;
    Koordynator* koordynator() const { return koordynator_.get(); }
    QWebEngineView* widok() const { return widok_; }

    // Whether a load's outcome counts as a finished page: it loaded, or the
    // server answered with an error status. A load that never reached a server
    // (no connection, a bad certificate, an unknown host), was stopped, or
    // shows the web engine's own error page is no finished page.
    static bool stronaSkonczona(QWebEngineLoadingInfo::LoadStatus stan, QWebEngineLoadingInfo::ErrorDomain domena,
                                bool stronaBledu);

private:
    QWebEngineView* widok_ = nullptr;
    std::unique_ptr<Koordynator> koordynator_;
};

class Logowanie::Koordynator : public QObject {
    Q_OBJECT
public:
    // What the coordinator needs of the world; the view wires the real ones,
    // tests wire fakes (a cookie source they fill and a clock they advance).
    struct Swiat {
        // Reads every cookie of the store; calls back on the main thread (possibly at once).
        std::function<void(std::function<void(QList<QNetworkCookie>)>)> ciastka;
        // The current address of the page whose load last finished on the gate host.
        std::function<QUrl()> adresStrony;
        // Runs `co` after `za` on the main thread; the returned handle cancels it.
        std::function<std::function<void()>(std::chrono::milliseconds za, std::function<void()> co)> zaplanuj;
        // The gate host.
        QString hostBramki;
        std::function<void(const QString& token)> zalogowano;
        std::function<void()> blad;
    };

    explicit Koordynator(Swiat swiat);
    ~Koordynator() override;

    // The store's cookies changed.
    void ciastkaZmienione();
    // A page finished loading at this address (empty: no address).
    void stronaGotowa(const QUrl& adres);

    bool gotowe() const { return gotowe_; }
    int proby() const { return proby_; }

private:
    void sprawdz();
    void uzbrojZegar();
    void pokazBlad();
    bool naBramce() const;

    Swiat swiat_;
    bool gotowe_ = false;
    int proby_ = 0;
    bool widokZapisany_ = false;
    std::function<void()> zegar_;   // cancels the armed limit
    std::shared_ptr<bool> zyje_ = std::make_shared<bool>(true);
};
