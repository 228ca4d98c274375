/*
 * Checks private_folder. The object makes a folder that only its owner can use inside a given
 * parent. move_out moves a named file from that folder into the parent, replacing whatever stands
 * there without writing through a symbolic link. It returns an empty string on success or the
 * reason it refused. The folder and anything left in it are gone once the object is destroyed. A
 * parent that is not a folder is reported through made() and failure().
 */
#include "private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::temp_dir;
using test_support::write_text;

TEST(private_folder, files_move_out_over_planted_links_without_writing_through_them_and_the_rest_goes) {
    temp_dir dir;
    write_text(dir.file("elsewhere.txt"), "keep\n");
    std::string path;
    {
        const private_folder folder(dir.path().string(), "run_REPORT_FIGURES.plt_drawing");
        ASSERT_TRUE(folder.made()) << folder.failure();
        path = folder.path();
        EXPECT_EQ(fs::path(path).parent_path(), dir.path());
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // Mode 0700: only the owner may read, write or enter the folder.
        EXPECT_EQ(status.st_mode & 0777, 0700u);

        write_text(path + "/image.png", "drawn\n");
        // A link planted under the target name points at elsewhere.txt; the link must be replaced,
        // not written through.
        fs::create_symlink(dir.path() / "elsewhere.txt", dir.path() / "image.png");
        EXPECT_EQ(folder.move_out("image.png"), "");
        EXPECT_FALSE(fs::is_symlink(dir.path() / "image.png"));
        EXPECT_EQ(read_text(dir.file("image.png")), "drawn\n");
        EXPECT_EQ(read_text(dir.file("elsewhere.txt")), "keep\n");

        // What cannot be moved stays where it is, with the reason.
        EXPECT_NE(folder.move_out("absent.png"), "");
        fs::create_symlink(dir.path() / "elsewhere.txt", path + "/link.png");
        // A link inside the private folder is refused rather than moved.
        EXPECT_EQ(folder.move_out("link.png"), "it is not a regular file");
        write_text(path + "/blocked.png", "drawn\n");
        fs::create_directory(dir.path() / "blocked.png");
        EXPECT_EQ(folder.move_out("blocked.png"), "a folder stands under its name");
        // A name with a path part is refused, so nothing outside the folder can be reached through
        // move_out.
        EXPECT_EQ(folder.move_out("../elsewhere.txt"), "\"../elsewhere.txt\" is not a file name");
        // left.png is left behind to show that destruction removes leftover content as well.
        write_text(path + "/left.png", "left\n");
    }
    EXPECT_FALSE(fs::exists(path)) << "the private folder outlived its object";
    EXPECT_EQ(read_text(dir.file("elsewhere.txt")), "keep\n");
}

TEST(private_folder, a_parent_that_is_no_folder_is_reported) {
    temp_dir dir;
    const private_folder folder(dir.file("missing"), "x");
    EXPECT_FALSE(folder.made());
    EXPECT_NE(folder.failure(), "");
    // move_out on a folder that was never made still answers with a reason.
    EXPECT_NE(folder.move_out("x"), "");
}
