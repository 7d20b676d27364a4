#pragma once
// Fakes for the installer state's seams: a gate that serves set answers, a
// clock whose sleeps pass at once, and a gate answer held until released.
#include <Brama.h>
#include <Model.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimeZone>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace pomoc {

// Serves the given answers in order and remembers the requests; with no
// answer left a request fails in transport.
struct AtrapaBramy {
    QList<Brama::Zapytanie> zapytania;
    QList<Brama::Odpowiedz> odpowiedzi;
    Model::Transport transport()
    {
        return [this](Brama::Zapytanie z) -> QCoro::Task<Brama::Odpowiedz> {
            zapytania << z;
            if (odpowiedzi.isEmpty())
                throw Brama::BladSieci(QStringLiteral("brak odpowiedzi"));
            co_return odpowiedzi.takeFirst();
        };
    }
};

// Sleeping moves the clock on at once.
struct Zegar {
    QDateTime teraz = QDateTime(QDate(2026, 1, 2), QTime(12, 0), QTimeZone::utc());
    int sny = 0;
    std::function<bool(int)> poSnie;  // after the n-th sleep (from 1): false cancels it
    Model::Zegar zegar()
    {
        return {[this] { return teraz; },
                [this](std::chrono::milliseconds ile, std::shared_ptr<Anulowanie> a) -> QCoro::Task<bool> {
                    ++sny;
                    teraz = teraz.addMSecs(ile.count());
                    if (poSnie && !poSnie(sny)) {
                        if (a)
                            a->anuluj();
                        co_return false;
                    }
                    co_return !(a && a->anulowano());
                }};
    }
};

// Holds a fake's answer until released.
class Zawor : public QObject {
    Q_OBJECT
public:
    bool zamkniety = false;
    void otworz()
    {
        zamkniety = false;
        emit otwarty();
    }
signals:
    void otwarty();
};

// A signal that releases whatever awaits it.
class Zasuwa : public QObject {
    Q_OBJECT
signals:
    void otworz();
};

} // namespace pomoc
