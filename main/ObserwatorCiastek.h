#pragma once
// The watcher of the shared web profile's cookie store: counts its changes,
// so that the top bar re-measures the access session after a sign-in, a
// silent refresh or a sign-out. It follows the store's mirror
// (ProfilWeb::lustro), which hears every change of the store; the store itself
// is not read here. Main thread.
#include <QObject>

class ObserwatorCiastek : public QObject {
    Q_OBJECT
    // The number of changes seen since creation; only its changes matter.
    Q_PROPERTY(int zmiana READ zmiana NOTIFY zmianaChanged)

public:
    explicit ObserwatorCiastek(QObject* rodzic = nullptr);

    int zmiana() const { return zmiana_; }

signals:
    void zmianaChanged();

private:
    int zmiana_ = 0;
};
