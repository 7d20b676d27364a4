#pragma once
// The state behind the your-fenki page: the last read of the background
// cycle's status file. None means nothing has been read yet. Lives on the
// main thread; the read is synchronous and bounded (a regular file only,
// opened without blocking, read up to a size far above any real status file).
#include "TwojeReduz.h"

#include <QObject>
#include <optional>

class TwojeReduzStan : public QObject {
    Q_OBJECT
    // `wynik` is read through its getter and wynikChanged: a variant of
    // these kinds cannot be a Qt meta-type (it has no ordering).

public:
    explicit TwojeReduzStan(QObject* rodzic = nullptr);

    const std::optional<TwojeReduz::Wynik>& wynik() const { return wynik_; }

    // Reads the status file under QDir::homePath() into `wynik` and announces
    // it (also when it reads the same as before).
    void wczytaj();

signals:
    void wynikChanged();

private:
    std::optional<TwojeReduz::Wynik> wynik_;
};
