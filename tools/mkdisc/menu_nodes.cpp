/*
 * Checks a finished menu resource against a fixed table of node IDs and reports the ones it lacks.
 * The table is written as runs of evenly spaced IDs on one screen, and missingSingleRaceNodes
 * expands each run and looks up every screen and ID pair in the resource's nodeAt map. Only
 * presence is tested: the type of a node, its place in the tree and its content play no part. The
 * resource has to be built first, since nodeAt is filled while its bytes are laid out.
 */
#include "frontend_menus.h"

namespace mkdisc {
namespace {

// count nodes from first, step apart.
struct NodeRun {
    // The IDs are first, first + step and so on, count of them. Where count is 1 the step has no
    // effect, because the only ID is first itself.
    int screen, first, count, step;
    // Goes into the message alone and is not compared with anything in the resource.
    const char* what;
};

// Runs may interleave: on screen 29 the items {2090, 4, 3} are 2090, 2093, 2096 and 2099, while
// the highlights {2092, 3, 3} are 2092, 2095 and 2098. An ID is looked up together with its screen
// number, so a node that moves to another screen counts as missing even if it keeps its ID.
const NodeRun kRuns[] = {
    // Main menu: title and companion, items, highlights, banners.
    {29, 2089, 1, 1, "title"},
    {29, 2085, 1, 1, "title companion"},
    {29, 2086, 1, 1, "item"},
    {29, 2090, 4, 3, "item"},
    {29, 2088, 1, 1, "item highlight"},
    {29, 2092, 3, 3, "item highlight"},
    {29, 1266, 1, 1, "item highlight"},
    {29, 2070, 6, 2, "banner"},
    // Options.
    {17, 1268, 1, 1, "item"},
    {17, 1271, 2, 2, "item"},
    {17, 1276, 2, 3, "item"},
    {17, 1270, 1, 1, "bar"},
    {17, 39, 1, 1, "bar"},
    {17, 1275, 3, 3, "bar"},
    {17, 1254, 6, 2, "banner"},
    // Controller settings.
    {16, 1072, 8, 10, "player 1 preset"},
    {16, 1166, 8, 10, "player 2 preset"},
    {16, 1071, 1, 1, "label"},
    {16, 1165, 1, 1, "label"},
    {16, 1154, 3, 1, "vibration"},
    {16, 1248, 3, 1, "vibration"},
    // Audio settings.
    {15, 919, 11, 2, "effects step"},
    {15, 971, 11, 2, "music step"},
    {15, 997, 3, 2, "speaker mode"},
    {15, 1006, 5, 4, "track"},
    {15, 1026, 6, 4, "track"},
    {15, 1052, 1, 1, "track"},
    {15, 1007, 11, 4, "cross"},
    {15, 1050, 1, 1, "cross"},
    {15, 1008, 11, 4, "tick"},
    {15, 1051, 1, 1, "tick"},
    {15, 917, 1, 1, "highlight"},
    {15, 969, 1, 1, "highlight"},
    {15, 995, 1, 1, "highlight"},
    {15, 1003, 1, 1, "highlight"},
    {15, 914, 1, 1, "row"},
    {15, 966, 1, 1, "row"},
    {15, 992, 1, 1, "row"},
    // Rider choices.
    {23, 1532, 2, 1, "title"},
    {23, 1593, 9, 3, "rider name"},
    {23, 1594, 9, 3, "rider picture"},
    {23, 1540, 5, 2, "rating"},
    {23, 1554, 5, 2, "rating"},
    {23, 1568, 5, 2, "rating"},
    {23, 1582, 5, 2, "rating"},
    {19, 1363, 2, 1, "title"},
    {19, 1424, 9, 3, "rider name"},
    {19, 1425, 9, 3, "rider picture"},
    {19, 1371, 5, 2, "rating"},
    {19, 1385, 5, 2, "rating"},
    {19, 1399, 5, 2, "rating"},
    {19, 1413, 5, 2, "rating"},
    // Bike choices.
    {21, 1464, 2, 1, "title"},
    {21, 1471, 13, 4, "attributes"},
    {21, 1472, 13, 4, "picture"},
    {21, 1473, 13, 4, "name"},
    {21, 1529, 1, 1, "locked mark"},
    {18, 1291, 2, 1, "title"},
    {18, 1303, 13, 4, "attributes"},
    {18, 1304, 13, 4, "picture"},
    {18, 1305, 13, 4, "name"},
    {18, 1361, 1, 1, "locked mark"},
    // Event type.
    {28, 2044, 2, 1, "title"},
    {28, 2046, 4, 3, "row"},
    {28, 2048, 4, 3, "bar"},
    {28, 2032, 6, 2, "banner"},
    // Baja.
    {25, 1713, 2, 1, "title"},
    {25, 1728, 1, 1, "row"},
    {25, 1747, 1, 1, "row"},
    {25, 1758, 1, 1, "row"},
    {25, 1771, 1, 1, "row"},
    {25, 1745, 1, 1, "bar"},
    {25, 1756, 1, 1, "bar"},
    {25, 1769, 1, 1, "bar"},
    {25, 1778, 1, 1, "bar"},
    {25, 1730, 5, 3, "track"},
    {25, 1731, 5, 3, "track picture"},
    {25, 1749, 4, 2, "laps"},
    {25, 1760, 5, 2, "riders"},
    {25, 1773, 3, 2, "difficulty"},
    {25, 1802, 2, 1, "loading notice or mark"},
    {25, 1784, 5, 1, "gold trophy"},
    {25, 1790, 5, 1, "silver trophy"},
    // Freestyle.
    {24, 1628, 2, 1, "title"},
    {24, 1641, 1, 1, "row"},
    {24, 1657, 1, 1, "row"},
    {24, 1668, 1, 1, "row"},
    {24, 1701, 1, 1, "row"},
    {24, 1655, 1, 1, "bar"},
    {24, 1666, 1, 1, "bar"},
    {24, 1675, 1, 1, "bar"},
    {24, 1706, 1, 1, "bar"},
    {24, 1643, 4, 3, "track"},
    {24, 1644, 4, 3, "track picture"},
    {24, 1659, 4, 2, "time"},
    {24, 1670, 3, 2, "difficulty"},
    {24, 1703, 2, 2, "tag"},
    {24, 1699, 2, 1, "loading notice or mark"},
    {24, 1681, 5, 1, "gold trophy"},
    {24, 1687, 5, 1, "silver trophy"},
    // Indoor.
    {27, 1918, 2, 1, "title"},
    {27, 1936, 1, 1, "row"},
    {27, 1964, 1, 1, "row"},
    {27, 1975, 1, 1, "row"},
    {27, 1992, 1, 1, "row"},
    {27, 2017, 1, 1, "bar"},
    {27, 1973, 1, 1, "bar"},
    {27, 1990, 1, 1, "bar"},
    {27, 1999, 1, 1, "bar"},
    {27, 1938, 8, 3, "track"},
    {27, 1939, 8, 3, "track picture"},
    {27, 1966, 4, 2, "laps"},
    {27, 1977, 7, 2, "riders"},
    {27, 1994, 3, 2, "difficulty"},
    {27, 2024, 2, 1, "loading notice or mark"},
    {27, 2005, 5, 1, "gold trophy"},
    {27, 2011, 5, 1, "silver trophy"},
    // Outdoor.
    {26, 1809, 2, 1, "title"},
    {26, 1824, 1, 1, "row"},
    {26, 1852, 1, 1, "row"},
    {26, 1863, 1, 1, "row"},
    {26, 1880, 1, 1, "row"},
    {26, 1850, 1, 1, "bar"},
    {26, 1861, 1, 1, "bar"},
    {26, 1878, 1, 1, "bar"},
    {26, 1887, 1, 1, "bar"},
    {26, 1826, 8, 3, "track"},
    {26, 1827, 8, 3, "track picture"},
    {26, 1854, 4, 2, "laps"},
    {26, 1865, 7, 2, "riders"},
    {26, 1882, 3, 2, "difficulty"},
    {26, 1911, 2, 1, "loading notice or mark"},
    {26, 1893, 5, 1, "gold trophy"},
    {26, 1899, 5, 1, "silver trophy"},
};

} // namespace

// Returns one message for each missing node, in table order, and an empty list when all are there.
// It collects them instead of stopping at the first, so one run shows everything that a changed
// menu text has lost.
std::vector<std::string> missingSingleRaceNodes(const MenuResource& res) {
    std::vector<std::string> out;
    for (const NodeRun& r : kRuns)
        for (int i = 0; i < r.count; ++i) {
            const int id = r.first + i * r.step;
            // The key is screen and ID together, as in {29, 2093}. count leaves the map as it is,
            // where operator[] would need a resource that can be changed and would add the missing
            // entry.
            if (!res.nodeAt.count({r.screen, id}))
                out.push_back("screen " + std::to_string(r.screen) + " has no node " + std::to_string(id) +
                              " (" + r.what + ")");
        }
    return out;
}

} // namespace mkdisc
