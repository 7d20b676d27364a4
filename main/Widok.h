#pragma once
// The installer window: header, step bar, the content of the installer's
// stage and a footer; and the sheet that asks which coding assistant a fenk
// is to be prepared for.
#include "Dziennik.h"
#include "Fenk.h"
#include "Wyglad.h"

#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class Model;
class Naglowek;
class PasekKrokow;
class QButtonGroup;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// The sheet: a radio group of the coding assistants, cancel and install.
class WyborNarzedzia : public QDialog {
    Q_OBJECT
public:
    WyborNarzedzia(const Fenk& fenk, const QString& podpowiedz, std::function<void(const QString&)> wybierz,
                   std::function<void()> anuluj, QWidget* rodzic = nullptr);

    const Fenk& fenk() const { return fenk_; }
    const QString& podpowiedz() const { return podpowiedz_; }
    // The id selected now ("" when none; a suggestion that is none of the
    // assistants stays selected without a row).
    const QString& ide() const { return ide_; }

    QList<QRadioButton*> opcje() const { return opcje_; }
    QPushButton* przyciskAnuluj() const { return anulujPrzycisk_; }
    QPushButton* przyciskZainstaluj() const { return zainstalujPrzycisk_; }

protected:
    void showEvent(QShowEvent*) override;

public slots:
    // Escape, the close button: the platform's dismissal, as cancel.
    void reject() override;

private:
    void ustawIde(const QString& ide);

    Fenk fenk_;
    QString podpowiedz_;
    std::function<void(const QString&)> wybierz_;
    std::function<void()> anuluj_;
    QString ide_;
    QButtonGroup* grupa_;
    QList<QRadioButton*> opcje_;
    QPushButton* anulujPrzycisk_;
    QPushButton* zainstalujPrzycisk_;
};

class Widok : public QWidget {
    Q_OBJECT
public:
    // What the sign-in stage shows: a widget made for the installer state.
    using FabrykaLogowania = std::function<QWidget*(Model&)>;
    // Sets the sign-in view's maker for every installer window built from now
    // on; an empty function puts back the placeholder.
    static void ustawFabrykeLogowania(FabrykaLogowania fabryka);
    // What the first appearance starts right after the developer-tools check,
    // to run while the probes do (the sign-in view's engine warming up); an
    // empty function: nothing.
    static void ustawRozgrzewkeLogowania(std::function<void(QWidget* okno)> rozgrzewka);

    explicit Widok(Model& model, QWidget* rodzic = nullptr);
    ~Widok() override;

    Model& model() const { return model_; }
    // The failure card's copy-details button has been used (kept while the window lives).
    bool skopiowane() const { return skopiowane_; }

    // What is shown now.
    Naglowek* naglowek() const { return naglowek_; }
    PasekKrokow* pasek() const { return pasek_; }
    // The stage's content; its object name is "etap." and the stage's name.
    QWidget* tresc() const { return tresc_; }
    // The open coding-assistant sheet, or null.
    WyborNarzedzia* wybor() const { return wybor_; }

    // The name of a stage as the content's object name carries it.
    static QString nazwaEtapu(const Etap& etap);

    // At least 780 by 620, and never smaller than the content of the stage on show.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    struct Klucz;
    Klucz klucz() const;
    void odswiezTresc();
    void zbudujTresc();
    void odswiezWartosci();
    void odswiezArkusz();
    void zamknijArkusz();
    void odswiezKolory();

    QWidget* narzedzia();
    QWidget* brakNarzedzi();
    QWidget* logowanie();
    QWidget* lista();
    QWidget* wjazd();
    QWidget* instalacja();
    QWidget* gotowe();
    QWidget* blad();

    Model& model_;
    bool skopiowane_ = false;
    Naglowek* naglowek_;
    PasekKrokow* pasek_;
    QWidget* obszar_;
    QVBoxLayout* ukladObszaru_;
    QWidget* tresc_ = nullptr;
    std::unique_ptr<Klucz> kluczTresci_;
    QPointer<WyborNarzedzia> wybor_;

    // The parts of the content that follow the state without a rebuild.
    QPointer<QLabel> status_;
    QPointer<Wyglad::Linia> biezacaLinia_;
    QPointer<Dziennik> dziennik_;
    QPointer<QPushButton> kopiujSzczegoly_;
};
