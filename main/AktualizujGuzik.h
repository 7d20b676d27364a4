#pragma once
// The update block, wherever the application offers its update: the install
// button (install now, restart at once), after a failure also the
// download-page button and the failure in red; while an installation runs
// only the restart notice. It follows the shell state it is given.
#include <QWidget>

class PrzyciskZOpisem;
class QLabel;
class Skorupa;

class AktualizujGuzik : public QWidget {
    Q_OBJECT
public:
    // `glowny`: the install button in the primary style.
    explicit AktualizujGuzik(Skorupa& skorupa, bool glowny = true, QWidget* rodzic = nullptr);
    explicit AktualizujGuzik(QWidget* rodzic = nullptr);

    // What is shown now (null when absent).
    PrzyciskZOpisem* zainstaluj() const { return zainstaluj_; }
    PrzyciskZOpisem* pobierz() const { return pobierz_; }
    QLabel* trwa() const { return trwa_; }
    QLabel* blad() const { return blad_; }

private:
    void odswiez();

    Skorupa& skorupa_;
    bool glowny_;
    QWidget* zawartosc_ = nullptr;
    PrzyciskZOpisem* zainstaluj_ = nullptr;
    PrzyciskZOpisem* pobierz_ = nullptr;
    QLabel* trwa_ = nullptr;
    QLabel* blad_ = nullptr;
};
