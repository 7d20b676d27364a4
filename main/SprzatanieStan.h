#pragma once
// The state of the session clean-up section: the phase it shows (idle,
// scanning, a plan, cleaning, a result, a failure), the class descriptions
// that go with a plan, and the progress the running clean-up script reports.
// It drives the clean-up client's dry run, the clean-up bound to a plan's
// fingerprint and the rescue moves of one item, and cancels a running scan or
// clean-up. It also owns the format of the script's progress lines.
//
// Lifetime: the section holds the object through a std::shared_ptr and gives
// it no QObject parent. Every run keeps a strong copy until it ends, so a run
// always finishes (and its outcome is then dropped with the object) even
// after the section has gone; the progress callback holds it weakly and
// touches it only on the GUI thread. Fields change on the GUI thread only.
#include "Silnik.h"
#include "Sprzatanie.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class SprzatanieStan : public QObject, public std::enable_shared_from_this<SprzatanieStan> {
    Q_OBJECT
    Q_PROPERTY(Faza faza READ faza NOTIFY fazaChanged)
    Q_PROPERTY(QMap<QString, QString> opisy READ opisy NOTIFY opisyChanged)
    Q_PROPERTY(QString postepTekst READ postepTekst NOTIFY postepTekstChanged)
    Q_PROPERTY(std::optional<double> postepUlamek READ postepUlamek NOTIFY postepUlamekChanged)
public:
    // The phase the section shows. Two phases are equal when they have the
    // same case and equal payloads (the report for plan, sprzata and gotowe,
    // the message for blad).
    struct Faza {
        enum class Rodzaj { plan, sprzata, gotowe, blad, spoczynek, skanuje };
        Rodzaj rodzaj = Rodzaj::spoczynek;
        Sprzatanie::Raport raport;  // plan, sprzata, gotowe
        QString komunikat;          // blad: the finished, translated message

        static Faza plan(Sprzatanie::Raport r) { return {Rodzaj::plan, std::move(r), {}}; }
        static Faza sprzata(Sprzatanie::Raport r) { return {Rodzaj::sprzata, std::move(r), {}}; }
        static Faza gotowe(Sprzatanie::Raport r) { return {Rodzaj::gotowe, std::move(r), {}}; }
        static Faza blad(QString m) { return {Rodzaj::blad, {}, std::move(m)}; }
        static Faza spoczynek() { return {}; }
        static Faza skanuje() { return {Rodzaj::skanuje, {}, {}}; }

        // Whether the case carries a report.
        bool zRaportem() const
        {
            return rodzaj == Rodzaj::plan || rodzaj == Rodzaj::sprzata || rodzaj == Rodzaj::gotowe;
        }
        bool operator==(const Faza& inna) const;
    };

    // One progress line read: the stage text ("" when the line has none) and
    // the share done (none when the line gives none). The share is clamped
    // at 1 only: a negative count gives a negative share.
    struct Postep {
        QString tekst;
        std::optional<double> ulamek;
        bool operator==(const Postep&) const = default;
    };

    // The four operations of the clean-up client; tests put in their own.
    struct Klient {
        std::function<QCoro::Task<QMap<QString, QString>>(bool pl)> opisy;
        std::function<QCoro::Task<std::optional<Sprzatanie::Raport>>(std::shared_ptr<Silnik::Zadanie>,
                                                                     Silnik::Odbiorca)>
            suchaProba;
        std::function<QCoro::Task<std::optional<Sprzatanie::Raport>>(QString odcisk, std::shared_ptr<Silnik::Zadanie>,
                                                                     Silnik::Odbiorca)>
            wykonajA;
        std::function<QCoro::Task<bool>(QString ruch, QString id)> ruchB;
    };
    // The real client (Sprzatanie's functions).
    static Klient klientSkryptu();

    // Does nothing of its own when made.
    static std::shared_ptr<SprzatanieStan> nowy(Klient klient = klientSkryptu());

    const Faza& faza() const { return faza_; }
    const QMap<QString, QString>& opisy() const { return opisy_; }
    const QString& postepTekst() const { return postepTekst_; }
    const std::optional<double>& postepUlamek() const { return postepUlamek_; }
    // The cancel token of the last scan or clean-up started; never cleared.
    const std::shared_ptr<Silnik::Zadanie>& zadanie() const { return zadanie_; }

    // Each returns at once; the work runs in a coroutine on the GUI thread.
    // A scan: descriptions first while none are held, then the dry run.
    void przejrzyj();
    // The clean-up of the plan `r`, bound to its fingerprint.
    void sprzatnij(const Sprzatanie::Raport& r);
    // Cancels the last scan or clean-up started; nothing without one.
    void anuluj();
    // A rescue move ("ratunek_push" or "kopia_roboty") for item `p`; the phase
    // stays while it runs; a success scans again, a refusal is a failure.
    void ruch(const QString& m, const Sprzatanie::Pozycja& p);

    // One line of the script's error output read as progress; none when the
    // line is not a JSON object. "etap" counts only as a string, "z" and "n"
    // only as finite numbers; the share is min(z / n, 1) when n > 0.
    static std::optional<Postep> postep(const QString& linia);

    // The pieces of a phase, for the logs of tests.
    static QString opis(const Faza& f);

signals:
    void fazaChanged();
    void opisyChanged();
    void postepTekstChanged();
    void postepUlamekChanged();

private:
    explicit SprzatanieStan(Klient klient);

    // The progress callback handed to the client: callable on any thread; it
    // holds the object weakly and applies each readable line on the GUI thread.
    Silnik::Odbiorca nowyPostep();
    void zastosuj(const Postep& p);

    void ustawFaze(Faza f);
    void ustawOpisy(QMap<QString, QString> o);
    void ustawPostepTekst(const QString& t);
    void ustawPostepUlamek(std::optional<double> u);

    // The runs, as named coroutines whose by-value parameters keep the object
    // and the token alive for the whole run.
    static QCoro::Task<> przebiegSkanu(std::shared_ptr<SprzatanieStan> ja, std::shared_ptr<Silnik::Zadanie> z);
    static QCoro::Task<> przebiegSprzatania(std::shared_ptr<SprzatanieStan> ja, Sprzatanie::Raport r,
                                            std::shared_ptr<Silnik::Zadanie> z);
    static QCoro::Task<> przebiegRuchu(std::shared_ptr<SprzatanieStan> ja, QString m, QString id);

    Klient klient_;
    Faza faza_;
    QMap<QString, QString> opisy_;
    QString postepTekst_;
    std::optional<double> postepUlamek_;
    std::shared_ptr<Silnik::Zadanie> zadanie_;
};
