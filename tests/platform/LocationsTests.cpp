/*
 * Checks how Locations turns home-relative place names into the folders to look in, from a home
 * folder and an environment map. It maps each name to its XDG base-folder counterpart and to
 * localized user folders read from user-dirs.dirs, and puts those before the named place. The
 * expanded and shown helpers translate between "~" and the temporary home path, so each case reads
 * as if it were a real home. The tests cover which environment values are accepted, how
 * user-dirs.dirs lines are parsed, giving a place only once when another place contains it,
 * reading the files once at construction, and resolving links so that only folders inside the home
 * folder are given.
 */
#include "platform/Locations.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vessa;

namespace {

// "~" stands for the fake home folder, so that cases read as a home would.
QString expanded(const QString& path, const QString& home)
{
    // Only a leading "~" is replaced. For example, "~/var/cache" with home /tmp/h becomes
    // /tmp/h/var/cache, while "/srv/data" is returned unchanged.
    return path.startsWith(QLatin1Char('~')) ? home + path.mid(1) : path;
}

std::vector<std::string> shown(const QStringList& paths, const QString& home)
{
    std::vector<std::string> result;
    for (QString path : paths) {
        // Checking for home+"/" stops a sibling such as /tmp/h2 from showing as "~2". A path equal
        // to home shows as "~".
        if (path == home || path.startsWith(home + QLatin1Char('/'))) path = QLatin1Char('~') + path.mid(home.size());
        result.push_back(path.toStdString());
    }
    return result;
}

}  // namespace

TEST(Locations, FoldersFollowTheEnvironmentAndTheUserFolders)
{
    struct Case {
        const char* name;
        Locations::Environment environment;  // values may start with "~"
        std::optional<QByteArray> userDirs;  // content of user-dirs.dirs in the config folder
        QStringList named;
        std::vector<std::string> folders;
    };
    // A localized user-dirs.dirs file with non-ASCII UTF-8 folder names. Its leading comment line
    // must be skipped, and VIDEOS maps to the named place "Movies".
    const QByteArray localized =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/\xc3\x81rea de Trabalho\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Transfer\xc3\xaancias\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/V\xc3\xad"
        "deos\"\n";
    // For each named place, its counterpart comes first, then the named place. For example,
    // "Library/Caches/pip" gives ~/.cache/pip, then ~/Library/Caches/pip. A set base folder inside
    // home is added before the default one, while a set base folder outside home (/srv/data) is
    // dropped, so Trash falls back to ~/.local/share/Trash/files.
    const Case cases[] = {
        {"unset: the standard places, then the named one",
         {},
         {},
         {"Library/Caches/pip"},
         {"~/.cache/pip", "~/Library/Caches/pip"}},
        {"unset: tools whose folder is named otherwise here",
         {},
         {},
         {"Library/Caches/Yarn"},
         {"~/.cache/yarn", "~/Library/Caches/Yarn"}},
        {"unset: the data folder",
         {},
         {},
         {"Library/pnpm/store", ".pnpm-store"},
         {"~/.local/share/pnpm/store", "~/Library/pnpm/store", "~/.pnpm-store"}},
        {"unset: the freedesktop Trash", {}, {}, {".Trash"}, {"~/.local/share/Trash/files", "~/.Trash"}},
        {"unset: a place already under the cache folder is given once",
         {},
         {},
         {".cache/pypoetry"},
         {"~/.cache/pypoetry"}},
        {"unset: the library folders", {}, {}, {"Library"}, {"~/.cache", "~/.config", "~/.local", "~/Library"}},
        {"unset: no counterpart here", {}, {}, {"Library/Logs"}, {"~/Library/Logs"}},
        {"set: absolute values inside the home folder are used, others are not",
         {{"XDG_CACHE_HOME", "~/var/cache"}, {"XDG_DATA_HOME", "/srv/data"}},
         {},
         {".cache/pypoetry", "Library/Caches/pypoetry", ".Trash"},
         {"~/var/cache/pypoetry", "~/.cache/pypoetry", "~/Library/Caches/pypoetry", "~/.local/share/Trash/files",
          "~/.Trash"}},
        {"set: a cache folder inside another library folder is held by it",
         {{"XDG_CACHE_HOME", "~/.local/cache"}},
         {},
         {"Library"},
         {"~/.config", "~/.local", "~/Library"}},
        {"set: relative, empty, root and home values are ignored",
         {{"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", "/"}, {"XDG_STATE_HOME", "~"}},
         {},
         {"Library/Caches", ".Trash"},
         {"~/.cache", "~/Library/Caches", "~/.local/share/Trash/files", "~/.Trash"}},
        {"one place inside another named place is given once",
         {},
         {},
         {"Library", ".Trash"},
         {"~/.cache", "~/.config", "~/.local", "~/Library", "~/.Trash"}},
        {"no user-dirs.dirs: English names", {}, {}, {"Downloads", "Movies"}, {"~/Downloads", "~/Videos", "~/Movies"}},
        {"localized user folders",
         {},
         localized,
         {"Desktop", "Downloads", "Movies", "Music"},
         {"~/\xc3\x81rea de Trabalho", "~/Desktop", "~/Transfer\xc3\xaancias", "~/Downloads",
          "~/V\xc3\xad"
          "deos",
          "~/Movies", "~/Music"}},
        {"user-dirs.dirs in the configured config folder",
         {{"XDG_CONFIG_HOME", "~/conf"}},
         QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/in\"\n"),
         {"Downloads"},
         {"~/in", "~/Downloads"}},
        {"user folders outside the home folder are ignored",
         {},
         QByteArray("XDG_DOWNLOAD_DIR=\"/etc\"\nXDG_MUSIC_DIR=\"/\"\nXDG_VIDEOS_DIR=\"$HOME/../x\"\n"),
         {"Downloads", "Music", "Movies"},
         {"~/Downloads", "~/Music", "~/Videos", "~/Movies"}},
        {"malformed lines mean the English default",
         {},
         QByteArray("XDG_DOWNLOAD_DIR=Downloads2\nXDG_DESKTOP_DIR=\"relative/desk\"\nXDG_MUSIC_DIR=\"$HOME/M\n"
                    "\x01\xff garbage\nXDG_DOCUMENTS_DIR=\"$HOMEX/d\"\nXDG_PICTURES_DIR=\"$HOME/P\xffx\"\n"),
         {"Downloads", "Desktop", "Music", "Documents", "Pictures"},
         {"~/Downloads", "~/Desktop", "~/Music", "~/Documents", "~/Pictures"}},
        {"a user folder that is the home folder is left out",
         {},
         QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/\"\nXDG_DESKTOP_DIR=\"$HOME\"\n"),
         {"Downloads", "Desktop"},
         {"~/Downloads", "~/Desktop"}},
        {"escaped quotes in a user folder",
         {},
         QByteArray(R"(XDG_DOCUMENTS_DIR="$HOME/My \"Docs\"")"
                    "\n"),
         {"Documents"},
         {"~/My \"Docs\"", "~/Documents"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        Locations::Environment environment;
        // Values are expanded before Locations sees them, so "~" is never passed to the code under
        // test.
        for (auto it = c.environment.cbegin(); it != c.environment.cend(); ++it)
            environment.insert(it.key(), expanded(it.value(), home.path()));
        if (c.userDirs) {
            // The file goes where Locations looks for it: the configured XDG_CONFIG_HOME if set,
            // otherwise ~/.config. mid(size+1) turns that absolute path into the home-relative
            // path makeFile takes, which assumes the config folder lies inside home.
            const QString config = environment.value("XDG_CONFIG_HOME", home.at(".config"));
            home.makeFile(config.mid(home.path().size() + 1) + "/user-dirs.dirs", *c.userDirs);
        }
        const Locations locations(HomePlaces::at(home.path()), environment);
        EXPECT_EQ(shown(locations.folders(c.named), home.path()), c.folders);
    }
}

TEST(Locations, BaseAndUserFoldersAreReadOnce)
{
    test::TempHome home;
    // "$HOME/" is the home folder itself, so the download folder is left out and userFolder
    // returns nullopt. Music moves to ~/Tunes.
    home.makeFile(".config/user-dirs.dirs", QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n"));
    // An absolute XDG_STATE_HOME inside home replaces the default state folder, as the stateHome
    // check shows.
    const Locations locations(HomePlaces::at(home.path()), {{"XDG_STATE_HOME", home.at("state")}});
    // Later changes to the file do not move the folders.
    home.makeFile(".config/user-dirs.dirs", QByteArray("XDG_MUSIC_DIR=\"$HOME/Other\"\n"));

    EXPECT_EQ(locations.cacheHome(), home.at(".cache"));
    EXPECT_EQ(locations.dataHome(), home.at(".local/share"));
    EXPECT_EQ(locations.configHome(), home.at(".config"));
    EXPECT_EQ(locations.stateHome(), home.at("state"));
    // Pictures has no line in the file, so it takes its English default ~/Pictures.
    EXPECT_EQ(locations.userFolder(Locations::UserFolder::download), std::nullopt);
    EXPECT_EQ(locations.userFolder(Locations::UserFolder::music), home.at("Tunes"));
    EXPECT_EQ(locations.userFolder(Locations::UserFolder::pictures), home.at("Pictures"));
    // The user folder comes first, then the named place, which is the same order as the case table
    // above.
    EXPECT_EQ(locations.folders("Music"), QStringList({home.at("Tunes"), home.at("Music")}));
}

TEST(Locations, AFolderReachedTwiceIsGivenOnceByItsLinkFreePath)
{
    test::TempHome home;
    home.makeFolder("Library/Caches/pip");
    // .cache/pip links to Library/Caches/pip, so both candidates reach one folder and only the
    // link-free path is given.
    home.makeLink(".cache/pip", home.at("Library/Caches/pip"));
    home.makeFolder(".local/share/Trash/files");
    home.makeLink(".Trash", home.at(".local/share/Trash/files"));
    const Locations locations(HomePlaces::at(home.path()), {});

    EXPECT_EQ(locations.folders("Library/Caches/pip"), QStringList{home.at("Library/Caches/pip")});
    EXPECT_EQ(locations.folders(".Trash"), QStringList{home.at(".local/share/Trash/files")});
    // A home folder reached through a link of its own keeps its path.
    test::TempHome other;
    // The home path passed in is kept as given. Only the places below it are followed through
    // links.
    other.makeLink("home", home.path());
    const Locations throughLink(HomePlaces::at(other.at("home")), {});
    EXPECT_EQ(throughLink.folders("Library/Caches/pip"), QStringList{other.at("home/Library/Caches/pip")});
}

TEST(Locations, APlaceReachedThroughALinkIsGivenWhereItLiesInsideTheHomeFolderOrNotAtAll)
{
    struct Case {
        const char* name;
        const char* linkTarget;  // "~" for the fake home; ".npm" links there
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"inside the home folder", "~/data/npm", {"~/data/npm/_cacache"}},
        {"outside the home folder", "/outside/npm", {}},
        {"the home folder itself", "~", {"~/_cacache"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome root;
        const QString home = root.makeFolder("home");
        // A "~" target lies under the fake home. Any other target lies under root, outside home.
        const QString target = QString::fromUtf8(c.linkTarget).startsWith('~')
                                   ? home + QString::fromUtf8(c.linkTarget).mid(1)
                                   : root.path() + QString::fromUtf8(c.linkTarget);
        // _cacache is created behind the link in every case, so an empty result comes from the
        // target lying outside home, not from a missing folder.
        root.makeFolder(target.mid(root.path().size() + 1) + "/_cacache");
        root.makeLink("home/.npm", target);
        const Locations locations(HomePlaces::at(home), {});
        // In the "home folder itself" case, .npm leads back to home, so .npm/_cacache is given as
        // ~/_cacache.
        EXPECT_EQ(shown(locations.folders(".npm/_cacache"), home), c.folders);
    }
    // A place missing behind a link that leads out is not given either.
    test::TempHome root;
    const QString home = root.makeFolder("home");
    root.makeFolder("outside");
    root.makeLink("home/.npm", root.at("outside"));
    // The outside folder has no _cacache, and the place is still left out rather than given by its
    // path through the link.
    EXPECT_TRUE(Locations(HomePlaces::at(home), {}).folders(".npm/_cacache").isEmpty());
}
