#pragma once
// The service sheet: the one place of the application's own pages. A
// window-modal dialog with a header (the title and the Done button), a side
// bar listing the panels in their order with the application's name and
// version at its foot, and the page of the chosen panel, made anew on every
// change of the panel. It keeps no state of its own: the panel is the shell
// state's, and its only effects are writes of that panel (a row chooses its
// panel; Done, Escape and the close button clear it).
//
// Return presses Done, wherever the focus is, except in a text field or a web
// page, which keep the key for themselves (a search, a sign-in form).
//
// The install panel shows the installer with, above it, the band of a fenk a
// link proposed (only while the installer shows its list); below the server's
// minimum it shows the update card alone and leaves the proposal pending.
#include "Panel.h"
#include "ProsbaDoinstalowania.h"
#include "Stan.h"
#include "Widok.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

struct Etap;
class Model;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Skorupa;

// One row of the side bar: the panel's symbol and title; chosen, white on the
// brand gradient in a rectangle rounded by 8. Its whole rectangle takes the
// click, Tab reaches it and Space presses it; to accessibility it is a button.
class WierszPanelu : public QAbstractButton {
    Q_OBJECT
public:
    WierszPanelu(Panel panel, QWidget* rodzic = nullptr);

    Panel panel() const { return panel_; }
    bool wybrany() const { return wybrany_; }
    void ustawWybrany(bool w);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Panel panel_;
    bool wybrany_ = false;
};

// The install panel.
class PanelInstalacji : public QWidget {
    Q_OBJECT
public:
    PanelInstalacji(Model& model, Skorupa& skorupa, QWidget* rodzic = nullptr);

    // Whether the band shows for this proposal while the installer is at this stage.
    static bool pokazProsbe(const std::optional<QString>& proponowany, const Etap& etap);

    // What is shown now (null when absent).
    Stan* karta() const { return karta_; }
    ProsbaDoinstalowania* prosba() const { return prosba_; }
    Widok* instalator() const { return instalator_; }

private:
    void odswiez();
    void odswiezProsbe();

    Model& model_;
    Skorupa& skorupa_;
    QVBoxLayout* uklad_;
    QPointer<Stan> karta_;
    QPointer<ProsbaDoinstalowania> prosba_;
    QPointer<Widok> instalator_;
};

class SerwisArkusz : public QDialog {
    Q_OBJECT
public:
    static constexpr int minSzerokosc = 920;
    static constexpr int minWysokosc = 600;
    static constexpr int szerokoscBoku = 210;

    SerwisArkusz(Model& model, Skorupa& skorupa, QWidget* rodzic = nullptr);
    ~SerwisArkusz() override;

    // Whether Return stays with the widget that has the focus: an editable
    // text field, or anything inside a web view.
    static bool zatrzymujeReturn(const QWidget* fokus);

    // What is shown now.
    QPushButton* gotowe() const { return gotowe_; }
    const QList<WierszPanelu*>& wiersze() const { return wiersze_; }
    WierszPanelu* wiersz(Panel p) const;
    QLabel* stopka() const { return stopka_; }
    // The panel whose page shows, and the page.
    Panel pokazany() const { return pokazany_; }
    QWidget* strona() const { return strona_; }
    // The install panel and its installer, while that panel shows.
    PanelInstalacji* panelInstalacji() const;
    Widok* instalator() const;

public slots:
    // Escape, the close button: the sheet is dismissed and the panel cleared.
    void reject() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void odswiez();

    Model& model_;
    Skorupa& skorupa_;
    QPushButton* gotowe_;
    QList<WierszPanelu*> wiersze_;
    QLabel* stopka_;
    QVBoxLayout* ukladTresci_;
    Panel pokazany_ = Panel::doKlikniecia;
    QWidget* strona_ = nullptr;
};
