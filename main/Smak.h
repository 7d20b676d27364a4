#pragma once
// The build flavour: which branded edition this executable is, read once from
// the bundle's property list ("REDUZSmak"), and the constants derived from it.
#include "Marka.h"
#include "Napisy.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

struct Smak {
    QString id;
    QString lore;
    QString hostWjazdu;
    QString hostPobierania;
    QString katalogDomowy;
    QString katalogStanu;
    QString schemat;
    std::optional<Rod::Formy> rod;
    std::optional<QString> nazwa;
    std::optional<Marka::Barwa> akcent;
    std::optional<Marka::Barwa> papier;

    bool operator==(const Smak&) const = default;

    // The flavour from its dictionary, or nothing when the dictionary is malformed.
    static std::optional<Smak> z(const QVariantMap& slownika);
    // The flavour of this build, or none: read once per process. A malformed
    // record stops the process.
    static const std::optional<Smak>& biezacy();
    // What the once-read value is made from: the bundle's info dictionary.
    // Nothing for no flavour; stops the process on a malformed record.
    static std::optional<Smak> zInfo(const std::optional<QVariantMap>& info);

    static QUrl bramka(const std::optional<Smak>& s = biezacy());
    static QString nazwaApki(const std::optional<Smak>& s = biezacy());
    static QString katalogApki(const std::optional<Smak>& s = biezacy());
    static QString hostPobieraniaDla(const std::optional<Smak>& s = biezacy());
    static QString schematLinku(const std::optional<Smak>& s = biezacy());
    static QString katalogInstalacji(const QString& dom, const std::optional<Smak>& s = biezacy());
    static QString katalogStanuW(const QString& dom, const std::optional<Smak>& s = biezacy());
    static bool przepuszcza(const std::optional<QString>& lore, const std::optional<Smak>& s = biezacy());
    // The edition's colours for a brand state (none: the caller's fixed brand colour).
    static std::optional<Marka::Barwa> akcentW(const Marka::Stan& stan = Marka::biezaca(),
                                               const std::optional<Smak>& s = biezacy());
    static std::optional<Marka::Barwa> papierW(const Marka::Stan& stan = Marka::biezaca(),
                                               const std::optional<Smak>& s = biezacy());

    // The built-in defaults of the flavourless build.
    static inline const QString domyslnyHostWjazdu = QStringLiteral("brama.reduz.pl");
    static inline const QString domyslnyHostPobierania = QStringLiteral("pobieranie.reduz.pl");
};

// The gate's base address, "https://" + gate host + "/", computed once.
const QUrl& BRAMKA();
// Whether the application speaks Polish (the text tables' language,
// Napisy::jezyk: REDUZ_JEZYK when set to a known language, else the user's
// first preferred language), computed once, so that what the scripts and the
// help file say matches the window's texts.
bool PL();
// The rule behind PL, from the list of preferred languages.
bool polskiPierwszy(const QStringList& preferowane);
