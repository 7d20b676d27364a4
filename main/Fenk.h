#pragma once
// The installer's data: a unit offered by the gate (`Fenk`), the installer's
// stage (`Etap`) and the step the step bar highlights (`Krok`).
#include "Sesja.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>
#include <variant>

// One unit offered by the gate. Its identity is `fenk`.
struct Fenk {
    Q_GADGET
    Q_PROPERTY(QString fenk MEMBER fenk)
    Q_PROPERTY(QString nazwa MEMBER nazwa)
public:
    QString fenk;
    QString nazwa;
    std::optional<QString> sigil;
    std::optional<QString> lore;

    const QString& id() const { return fenk; }
    bool operator==(const Fenk&) const = default;

    // The form of a fenk id: a lower-case letter, then at most 63 lower-case
    // letters, digits or hyphens. Only such an id names a folder, a user
    // default and the installer's argument.
    // The same constant as the session links' Sesja::wzorzecFenka.
    static inline const QString& wzorzecId = Sesja::wzorzecFenka;
    static bool poprawneId(const QString& id);

    // One record from a JSON value: "fenk" and "nazwa" must be strings,
    // "sigil" and "lore" strings, null or absent. Other keys are ignored.
    // Nothing, with the reason in *powod (in the text language), when the
    // record does not decode.
    static std::optional<Fenk> zJson(const QJsonValue& v, QString* powod = nullptr);
    // A JSON array of records; one bad element fails the whole list. The
    // error alternative is a description of what did not decode, in the text
    // language.
    static std::variant<QList<Fenk>, QString> lista(const QByteArray& json);
};

size_t qHash(const Fenk& f, size_t seed = 0);

// The installer's stage. The first four carry a text: the unit's display name,
// or for `blad` the finished message.
struct Etap {
    Q_GADGET
    Q_PROPERTY(Rodzaj rodzaj MEMBER rodzaj)
    Q_PROPERTY(QString tekst MEMBER tekst)
public:
    enum class Rodzaj { wjazd, instalacja, gotowe, blad, narzedzia, brakNarzedzi, logowanie, lista };
    Q_ENUM(Rodzaj)

    Rodzaj rodzaj = Rodzaj::narzedzia;
    QString tekst;  // empty for the stages without a text

    bool operator==(const Etap&) const = default;

    static Etap wjazd(const QString& nazwa) { return {Rodzaj::wjazd, nazwa}; }
    static Etap instalacja(const QString& nazwa) { return {Rodzaj::instalacja, nazwa}; }
    static Etap gotowe(const QString& nazwa) { return {Rodzaj::gotowe, nazwa}; }
    static Etap blad(const QString& komunikat) { return {Rodzaj::blad, komunikat}; }
    static Etap narzedzia() { return {Rodzaj::narzedzia, {}}; }
    static Etap brakNarzedzi() { return {Rodzaj::brakNarzedzi, {}}; }
    static Etap logowanie() { return {Rodzaj::logowanie, {}}; }
    static Etap lista() { return {Rodzaj::lista, {}}; }
};

// The step of the step bar.
enum class Krok { narzedzia = 0, logowanie = 1, wybor = 2, instalacja = 3, gotowe = 4 };

namespace Kroki {
// Every step, in order.
const QList<Krok>& wszystkie();
// The step of a raw value 0…4; nothing for any other number.
std::optional<Krok> zSurowej(int wartosc);
// The step of a stage; nothing for a failure.
std::optional<Krok> z(const Etap& etap);
// The step's title (its text key looked up) and the name of its symbol.
QString kluczTytulu(Krok k);
QString tytul(Krok k);
QString ikona(Krok k);
} // namespace Kroki

Q_DECLARE_METATYPE(Fenk)
Q_DECLARE_METATYPE(Etap)
