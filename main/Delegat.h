#pragma once
// The application delegate: the launch duties run from here.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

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

    // The launch duties, once the scene stands: the move notice shows when
    // the application runs translocated or from the Downloads folder.
    void poUruchomieniu();

    // A link of the application's own scheme, from the embedded browser or
    // elsewhere. For now it is only announced.
    void obsluzLink(const QUrl& adres);

    // The application was started with "--start-w-tle".
    bool startWTle() const { return startWTle_; }
    // Closing the last window ends the application: without the status-bar
    // item nothing else would lead back to it.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

signals:
    // A link of the own scheme reached the delegate.
    void link(const QUrl& adres);

private:
    bool startWTle_ = false;
};
