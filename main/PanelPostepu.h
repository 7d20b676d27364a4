#pragma once
// The small floating panel that shows what the link script reports while it
// opens a link: a stage line and the text the fenk's assistant streams. One
// panel per link handed to the script, owned by the intake's task for that
// link; closing it (by the user or by `koniec`) only hides it.
//
// The panel is a parentless Qt::Tool window on top of the others, shown
// without activating, 420 × 220: the stage at (16, 12, 388, 20), the
// read-only text view at (16, 42, 388, 162). Events reach it on the GUI
// thread: the reading thread queues them with the panel as the context
// object, so events still queued when the panel goes are dropped.
#include "XFenk.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QWidget;

class PanelPostepu : public QObject {
    Q_OBJECT
public:
    // Builds the panel, titled with the ticket ("postep.title" when it is
    // empty), on the stage "postep.starting".
    explicit PanelPostepu(const QString& kwit, QObject* rodzic = nullptr);
    ~PanelPostepu() override;

    QWidget* panel() const { return panel_.get(); }
    QLabel* etap() const { return etap_; }
    QPlainTextEdit* tekst() const { return tekst_; }

    // Centres the panel on the screen and puts it in front, without taking
    // the focus from whatever has it.
    void pokaz();
    // Shows one event: the stage for it; a text is appended as received (no
    // line break added). Texts are gathered and written to the view, which
    // then follows the end, once per turn of the event loop, not per event.
    void przyjmij(const XFenk::Postep& postep);
    // Closes the panel unless `zostaw`.
    void koniec(bool zostaw);

    // Test form: sees the text of every stage any panel shows, in order (an
    // empty function: none).
    static void ustawObserwatora(std::function<void(const QString& etap)> obserwator);

    // The value of the link's first query item named exactly "kwit"; empty
    // when the link is not valid, has no such item, or the item has no value.
    static QString nazwaKwitu(const QUrl& url);

private:
    void ustawEtap(const QString& tekst);
    void wypiszOczekujacy();

    std::unique_ptr<QWidget> panel_;
    QLabel* etap_ = nullptr;
    QPlainTextEdit* tekst_ = nullptr;
    QString oczekujacy_;         // text not yet in the view
    bool wypisywanie_ = false;   // writing it out is queued
};
