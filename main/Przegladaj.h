#pragma once
// The embedded browser: one web view on the shared profile showing the
// service's web application, every navigation let through the allow-list.
//
// - Navigations arrive at the page's acceptNavigationRequest; target-less ones
//   (target="_blank", window.open) through newWindowRequested, whose
//   isUserInitiated is their click flag. A target-less address that may open
//   inside loads in this same view, as a fresh request.
// - The engine tells a click from a script's location change by nothing: a
//   navigation counts as the user's click only when real input (a mouse
//   release; Return, Enter or Space) reached the view within the last second.
// - A main-frame navigation the allow-list lets through starts a page
//   (loading, brand not measured, noun forms forgotten). A load that stops
//   with -3 after that is the echo of our own refusal and is ignored.
// - An HTTP refusal is seen once the page has committed (a failed load with
//   the status as code): 401/403 start one silent session refresh per page of
//   the web host and reload the refused page; a second one, 503 and the other
//   4xx/5xx set the error text that covers the page.
// - After every finished page of the web host the page's brand contract is
//   read by a page script that leaves its outcome under a key of its ticket;
//   the browser polls it (the engine does not await a script's promise).
// - Links of the own scheme go to the delegate's link intake. The scheme is
//   registered before the application object and served on the shared profile
//   by a handler that fails every request, so that clicks and scripts reach
//   the page's decision first and the page stays where it is.
#include "MarkaStan.h"
#include "PrzegladajStan.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

class QWebEngineNewWindowRequest;

class Przegladaj : public QWebEngineView {
    Q_OBJECT
public:
    // Registers the flavour's link scheme with the web engine, lower-cased:
    // before the application object, once per process.
    static void zarejestrujSchemat();
    // The same for a scheme named by the caller (a test, before its bundle is set).
    static void zarejestrujSchemat(const QByteArray& nazwa);

    // The web view over `stan`; it loads the entry page at once unless
    // `ponizejMinimalnej`.
    Przegladaj(PrzegladajStan& stan, bool ponizejMinimalnej, QWidget* rodzic = nullptr);
    ~Przegladaj() override;

    // Below the minimum nothing loads; when the flag turns false and the view
    // has no address and is not loading, the entry page loads.
    void ustawPonizejMinimalnej(bool ponizej);
    bool ponizejMinimalnej() const { return ponizejMinimalnej_; }

    // The navigation delegate of one browser.
    class Koordynator : public QObject {
    public:
        explicit Koordynator(PrzegladajStan& stan);
        ~Koordynator() override;

        PrzegladajStan& stan;
        QPointer<QWebEngineView> widok;
        bool odswiezono = false;
        MarkaNawigacja marka;

        // Whether the page may go to `adres` (a main-frame navigation or not).
        bool decyzjaNawigacji(const QUrl& adres, QWebEnginePage::NavigationType typ, bool ramkaGlowna);
        // A target-less navigation: a new window asked for.
        void noweOkno(QWebEngineNewWindowRequest& prosba);
        // The main frame's loading reports.
        void ladowanie(const QWebEngineLoadingInfo& info);
        // Whether real input reached the view within the last second.
        bool swiezyKlik() const;

    protected:
        bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override;

    private:
        void poczatek();
        void koniec();
        void odmowa(int status);
        void odczytajMarke();
        void sprawdzMarke(long long bilet, QString klucz, std::optional<QUrl> adres, int proby);
        void wynikMarki(const std::optional<QByteArray>& dokument, long long bilet,
                        const std::optional<QUrl>& adres);

        QElapsedTimer ostatniKlik_;
        bool trwaStrona_ = false;                // an allowed main-frame load has not ended
        std::optional<QUrl> odmowionyAdres_;     // the last main-frame navigation refused
    };

    Koordynator& koordynator() { return koordynator_; }

    // The start of the entry page's load (or the error without one).
    void zaladuj();

private:
    PrzegladajStan& stan_;
    bool ponizejMinimalnej_;
    bool czeka_ = false;   // a load waits for the shared profile
    bool trwa_ = false;    // the view is loading
    Koordynator koordynator_;
};
