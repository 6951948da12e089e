// Playlist parsing of the network reader (m3u/m3u8 plain entries and pls).
#include "audio/ffmpeg/NetStream.h"

#include <gtest/gtest.h>

// The parser is expected to return each playlist's stream addresses in file order, resolving
// relative entries against the playlist's own address and keeping only http and https ones.
TEST(NetStream, PlaylistEntriesInOrderResolvedAndFiltered)
{
    // For the relative case, "relative.mp3" takes the place of main.m3u under /lists/, while
    // "/absolute/path.ogg" keeps only the scheme and host of this base.
    const std::string base = "http://radio.example/lists/main.m3u";
    const struct {
        const char* body;
        std::vector<std::string> entries;
    } cases[] = {
        {"#EXTM3U\r\n#EXTINF:-1,Station\r\nhttp://a.example:8000/live\r\n\r\nhttps://b.example/x.mp3\r\n",
         {"http://a.example:8000/live", "https://b.example/x.mp3"}},
        {"relative.mp3\n/absolute/path.ogg\n", {"http://radio.example/lists/relative.mp3", "http://radio.example/absolute/path.ogg"}},
        {"[playlist]\nNumberOfEntries=2\nFile1=http://c.example/1\nTitle1=One\nLength1=-1\nfile2=http://c.example/2\nVersion=2\n",
         {"http://c.example/1", "http://c.example/2"}},
        {"file:///etc/passwd\nftp://d.example/x\nhttp://ok.example/\n", {"http://ok.example/"}},
        {"", {}},
    };
    // Each body doubles as the failure message, so a CRLF m3u, a pls with a lower-case "file2"
    // key, or a file:/ftp: entry shows which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(NetStream::ParsePlaylist(c.body, base), c.entries) << c.body;
}
