#pragma once
// The state behind the IDE-fix page: the last report of the measurement of
// the coding assistants' settings, whether a measurement or a fix runs, the
// message of the last successful fix and the error text the page shows.
//
// It never measures by itself; the page's check button starts the first
// measurement. One fix runs at a time, and every fix is followed by a fresh
// measurement. Lives on the main thread; every member is called there.
//
// Lifetime: the page holds the object through a std::shared_ptr and every
// running measurement or fix keeps a copy, so one still running when the page
// goes away finishes into the dropped object (a fix still writes its file
// and its backup); nothing shows it.
#include "NaprawIde.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class NaprawIdeStan : public QObject, public std::enable_shared_from_this<NaprawIdeStan> {
    Q_OBJECT
    // None before the first good measurement and from the start of every
    // measurement until it yields a report.
    Q_PROPERTY(std::optional<NaprawIde::Raport> raport READ raport NOTIFY raportChanged)
    Q_PROPERTY(bool mierzy READ mierzy NOTIFY mierzyChanged)
    // The file of the group whose fix is being applied.
    Q_PROPERTY(std::optional<QString> poprawia READ poprawia NOTIFY poprawiaChanged)
    // The message of the last successful fix; kept through later checks.
    Q_PROPERTY(std::optional<QString> komunikat READ komunikat NOTIFY komunikatChanged)
    Q_PROPERTY(std::optional<QString> blad READ blad NOTIFY bladChanged)

public:
    // A measurement: the report, or none when it failed.
    using Pomiar = std::function<QCoro::Task<std::optional<NaprawIde::Raport>>()>;
    // The fix of one group: whether it worked, and the message.
    using Wykonaj = std::function<QCoro::Task<NaprawIde::Wynik>(NaprawIde::Grupa)>;

    // A fresh state; it starts nothing.
    static std::shared_ptr<NaprawIdeStan> nowy();

    const std::optional<NaprawIde::Raport>& raport() const { return raport_; }
    bool mierzy() const { return mierzy_; }
    const std::optional<QString>& poprawia() const { return poprawia_; }
    const std::optional<QString>& komunikat() const { return komunikat_; }
    const std::optional<QString>& blad() const { return blad_; }
    // A fix may start: nothing is measured and no file is being fixed.
    bool poprawaDozwolona() const;

    // Starts a measurement with `pomiar` (empty: NaprawIde::zmierz()). At once:
    // `mierzy` set, `raport` none, `blad` = `bladPoprawki` (the text of the
    // failed fix that led here, else none). When it ends: `mierzy` cleared and
    // either the report stored, or `blad` = the fix error and the
    // check-failure text, one per line. Never touches `komunikat`; has no guard
    // of its own (the page hides its check while measuring).
    void zmierz(std::optional<QString> bladPoprawki = {}, Pomiar pomiar = {});

    // Applies one group with `wykonaj` (empty: NaprawIde::popraw) unless a
    // measurement or a fix runs (then dropped silently). `poprawia` is the
    // group's file until the fix ends; then, in one turn, `poprawia` is cleared,
    // `komunikat` set (success) or cleared (failure) and the next measurement
    // with `pomiar` started, carrying a failure's text into `blad`; only then
    // are the changes announced, so no observer ever sees a moment with
    // neither a fix nor a measurement running between the two.
    void popraw(NaprawIde::Grupa grupa, Wykonaj wykonaj = {}, Pomiar pomiar = {});

signals:
    void raportChanged();
    void mierzyChanged();
    void poprawiaChanged();
    void komunikatChanged();
    void bladChanged();

private:
    NaprawIdeStan() = default;

    // The values before a change, to announce what changed.
    struct Migawka {
        std::optional<NaprawIde::Raport> raport;
        bool mierzy;
        std::optional<QString> poprawia, komunikat, blad;
    };
    Migawka migawka() const;
    void oglos(const Migawka& przed);
    // Step one of a measurement, without announcing it.
    void zacznijPomiar(std::optional<QString> bladPoprawki);

    static QCoro::Task<> przebiegPomiaru(std::shared_ptr<NaprawIdeStan> ja, std::optional<QString> bladPoprawki,
                                         Pomiar pomiar);
    static QCoro::Task<> przebiegPoprawy(std::shared_ptr<NaprawIdeStan> ja, NaprawIde::Grupa grupa, Wykonaj wykonaj,
                                         Pomiar pomiar);

    std::optional<NaprawIde::Raport> raport_;
    bool mierzy_ = false;
    std::optional<QString> poprawia_;
    std::optional<QString> komunikat_;
    std::optional<QString> blad_;
};
