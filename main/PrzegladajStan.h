#pragma once
// What one embedded browser shows besides its page: the error text in place
// of the page, whether a page is loading, and an outside address the page
// tried to open without the user's click. Changed on the main thread only.
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class PrzegladajStan : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString>& blad() const { return blad_; }
    bool laduje() const { return laduje_; }
    const std::optional<QUrl>& obcyAdres() const { return obcyAdres_; }

    // Each setter announces a change only when the value changes.
    void ustawBlad(std::optional<QString> v);
    void ustawLaduje(bool v);
    void ustawObcyAdres(std::optional<QUrl> v);

    // Plain, not announced: the reload of the browser that owns this state,
    // set when its web view is made.
    std::function<void()> przeladuj;

signals:
    void bladChanged();
    void ladujeChanged();
    void obcyAdresChanged();
    // After any of the three.
    void zmiana();

private:
    std::optional<QString> blad_;
    bool laduje_ = true;
    std::optional<QUrl> obcyAdres_;
};
