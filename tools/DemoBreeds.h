#pragma once

#include <QRgb>
#include <QString>

#include <span>

namespace hunde::demo {

// The program compares Gruppe letter for letter, including the double u in "keine Zuuordnung".
inline constexpr const char *GroupVorstehhunde = "Vorstehhunde";
inline constexpr const char *GroupJagendeHunde = "Jagende Hunde";
inline constexpr const char *GroupStoeberhunde = "Stöberhunde";
inline constexpr const char *GroupSchweisshunde = "Schweißhunde";
inline constexpr const char *GroupApportierendeHunde = "Apportierende Hunde";
inline constexpr const char *GroupErdhunde = "Erdhunde";
inline constexpr const char *GroupKeineZuordnung = "keine Zuuordnung";

inline constexpr const char *Groups[] = {GroupVorstehhunde,  GroupJagendeHunde,       GroupStoeberhunde,
                                         GroupSchweisshunde, GroupApportierendeHunde, GroupErdhunde,
                                         GroupKeineZuordnung};

// Proportions of the drawn silhouette, so a Dackel does not look like a Setter.
enum class Build { Pointer, Hound, LowHound, Dachshund, Terrier, Spaniel, Retriever, Spitz };

struct DemoBreed {
    const char *name; // UTF-8
    int fci;
    const char *kuerzel;
    const char *group;
    bool widerruf;
    QRgb coat;
    QRgb marking;
    Build build;

    QString displayName() const { return QString::fromUtf8(name); }
    QString groupName() const { return QString::fromUtf8(group); }
};

// In catalogue ID order (ID = position + 1), grouped by kind rather than alphabetically.
std::span<const DemoBreed> demoBreeds();

} // namespace hunde::demo
