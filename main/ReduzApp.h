#pragma once
// The application: its delegate, its installer state and its main window.
// The window holds the shell (PowlokaWidok over the installer state and the
// shared shell state) under a command menu with one entry per service panel;
// closing it destroys it, and Skorupa::pokazOkno() builds a new one in this
// process.
#include <QMainWindow>
#include <QPointer>
#include <memory>

class Delegat;
class Model;
class PowlokaWidok;

class ReduzApp {
public:
    // Runs the application; returns when it quits.
    static int main(int argc, char** argv);

    // The delegate reads the process's own arguments.
    ReduzApp();
    // The delegate reads these arguments instead.
    explicit ReduzApp(const QStringList& argumenty);
    // The scene of a launch that the delegate drives (ReduzApp::main): its
    // window stays hidden when `ukryte`; the launch duties are the delegate's.
    ReduzApp(Delegat& delegat, bool ukryte);
    ~ReduzApp();

    Model& model() { return *model_; }
    // The main window now; call only while one exists (maOkno()).
    QMainWindow& okno() { return *okno_; }
    bool maOkno() const { return !okno_.isNull(); }
    PowlokaWidok* powloka() const;

    // The window's starting size.
    static constexpr int szerokosc = 1100;
    static constexpr int wysokosc = 720;

private:
    void zbudujScene(bool ukryte);
    // A new main window with its command menu, shown unless `ukryte`.
    void zbudujOkno(bool ukryte = false);

    std::unique_ptr<Delegat> wlasnyDelegat_;
    Delegat* delegat_ = nullptr;
    std::unique_ptr<Model> model_;
    QPointer<QMainWindow> okno_;
};
