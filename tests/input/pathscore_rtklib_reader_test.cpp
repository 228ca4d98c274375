#include "input/pathscore_rtklib_reader.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>

#include <cmath>
#include <fstream>
#include <string>

#include "e_any.h"
#include "temp_dir.h"

namespace {

// Written by hand in the layout RTKLIB's solution files have; the values are chosen so that every
// expectation below can be worked out on paper.
const char* geodetic_dates = R"(% program   : hand-written for this test
% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,ns=# of satellites)
%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio
2024/01/06 23:59:59.000   45.000000000    7.500000000   100.0000   1  10   0.0100   0.0200   0.0300   0.0050  -0.0100   0.0000   0.00    9.9
2024/01/07 00:00:00.500   45.000010000    7.500020000   100.5000   5   6   0.0100   0.0200   0.0300   0.0050  -0.0100   0.0000   0.00    0.0
% a comment between records
2024/01/07 00:00:01.000   45.000020000    7.500040000   101.0000   2   9   0.0400   0.0000   0.0300   0.0050   0.0000  -0.0200   1.00    2.0
)";

const char* geodetic_dms_weeks = R"(%  GPST          latitude(d'") longitude(d'")  height(m)   Q  ns   sdn(m)   sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio
2296      0.500   -0 30 00.00000  139 07 30.00000    10.0000   1   8   0.0100   0.0100   0.0100   0.0000   0.0000   0.0000   0.00    0.0
2296 604800.000  -12 15 36.00000   -1 00 00.36000    10.0000   1   8   0.0100   0.0100   0.0100   0.0000   0.0000   0.0000   0.00    0.0
)";

const char* ecef_utc = R"(%  UTC                   x-ecef(m)      y-ecef(m)      z-ecef(m)   Q  ns   sdx(m)   sdy(m)   sdz(m)  sdxy(m)  sdyz(m)  sdzx(m) age(s)  ratio
2017/01/01 00:00:00.000  4000000.0000   500000.0000  4900000.0000   1   7   0.0200   0.0100   0.0500   0.0100  -0.0100   0.0200   0.00    5.0
)";

class rtklib_reader_test : public testing::Test {
protected:
    std::string write(const std::string& text) {
        const std::string path = dir.file("solution.pos");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    test_support::temp_dir dir;
};

TEST_F(rtklib_reader_test, geodetic_dates_give_week_seconds_metre_sigmas_in_degrees_and_correlations) {
    pathscore_rtklib_reader reader(write(geodetic_dates), "lph_enu_hpr");
    reader.open();
    EXPECT_EQ(reader.gps_week_origin(), 2295);  // 2024-01-06 is the Saturday of GPS week 2295
    tPVA_epoch e{};
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.time, 6 * 86400.0 + 86399.0);
    EXPECT_EQ(e.pos[0], 45.0);
    EXPECT_EQ(e.pos[1], 7.5);
    EXPECT_EQ(e.pos[2], 100.0);
    // (M + h)·π/180 and (N + h)·cosφ·π/180 metres per degree, M and N the radii of curvature at 45°.
    const double pi = 3.14159265358979323846, e2 = 0.00669437999014, a = 6378137.0;
    const double w = 1.0 - e2 * 0.5, M = a * (1.0 - e2) / (w * std::sqrt(w)), N = a / std::sqrt(w);
    EXPECT_NEAR(e.std_pos[0], 0.01 / ((M + 100.0) * pi / 180.0), 1e-15);
    EXPECT_NEAR(e.std_pos[1], 0.02 / ((N + 100.0) * std::sqrt(0.5) * pi / 180.0), 1e-15);
    EXPECT_DOUBLE_EQ(e.std_pos[2], 0.03);
    // (N,E): 0.005² / (0.01 · 0.02) = 0.125; (N,U): 0; (E,U): −0.01² / (0.02 · 0.03) = −1/6.
    EXPECT_DOUBLE_EQ(e.cor_pos[0], 0.125);
    EXPECT_DOUBLE_EQ(e.cor_pos[1], 0.0);
    EXPECT_DOUBLE_EQ(e.cor_pos[2], -1.0 / 6.0);
    EXPECT_EQ(reader.get_quality(), 1);

    e = tPVA_epoch{};
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.time, 604800.5);  // past the week's end
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.time, 604801.0);
    EXPECT_EQ(reader.get_quality(), 2);
    // σE is 0: its correlations are 0, not NaN; (N,U) from sdun: −0.02² / (0.04 · 0.03) = −1/3.
    EXPECT_EQ(e.cor_pos[0], 0.0);
    EXPECT_DOUBLE_EQ(e.cor_pos[1], -1.0 / 3.0);
    EXPECT_EQ(e.cor_pos[2], 0.0);
    EXPECT_FALSE(reader.read_epoch(&e));
    EXPECT_EQ(reader.last_record_position(), "line 7 of " + dir.file("solution.pos"));
}

TEST_F(rtklib_reader_test, accepted_quality_leaves_the_other_epochs_out_and_counts_them) {
    pathscore_rtklib_reader reader(write(geodetic_dates), "LPH_ENU_HPR", (1u << 1) | (1u << 2));
    reader.open();
    tPVA_epoch e{};
    ASSERT_TRUE(reader.read_epoch(&e));
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.time, 604801.0);  // the Q = 5 record is skipped
    EXPECT_EQ(reader.records_left_out(), 1u);
    EXPECT_FALSE(reader.read_epoch(&e));
}

TEST_F(rtklib_reader_test, degrees_minutes_seconds_and_weeks) {
    pathscore_rtklib_reader reader(write(geodetic_dms_weeks), "LPH_ENU_HPR");
    reader.set_gps_week_origin(2296);
    reader.open();
    tPVA_epoch e{};
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.time, 0.5);
    EXPECT_DOUBLE_EQ(e.pos[0], -0.5);  // "-0 30 00": the sign of a zero degree still counts
    EXPECT_DOUBLE_EQ(e.pos[1], 139.125);
    // Seconds of the week run to the week's end: 604800 is refused.
    EXPECT_THROW(reader.read_epoch(&e), e_any);
}

TEST_F(rtklib_reader_test, ecef_on_the_utc_scale) {
    pathscore_rtklib_reader reader(write(ecef_utc), "ECEF_ECEF_EXP");
    reader.open();
    EXPECT_STREQ(reader.file_frame(), "ECEF_ECEF_EXP");
    EXPECT_EQ(reader.gps_week_origin(), 1930);  // 2017-01-01 began GPS week 1930
    tPVA_epoch e{};
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_EQ(e.time, 18.0);  // 18 leap seconds since 2017-01-01
    EXPECT_EQ(e.pos[0], 4000000.0);
    EXPECT_EQ(e.std_pos[2], 0.05);
    // (x,y) 0.01²/(0.02·0.01) = 0.5; (x,z) from sdzx 0.02²/(0.02·0.05) = 0.4; (y,z) −0.01²/(0.01·0.05) = −0.2.
    EXPECT_DOUBLE_EQ(e.cor_pos[0], 0.5);
    EXPECT_DOUBLE_EQ(e.cor_pos[1], 0.4);
    EXPECT_DOUBLE_EQ(e.cor_pos[2], -0.2);
}

// A .pos of East, North, Up baselines was refused as "not located", although its "% ref pos" line locates the
// base station (RTKLIB writes the fields at fixed widths: a minus sign may touch the number before).
TEST_F(rtklib_reader_test, enu_baselines_are_added_to_the_base_position_of_the_ref_pos_line) {
    const char* baselines = R"(% program   : hand-written for this test
% ref pos   : 35.123456789-139.123456789   45.1234
%  GPST                  e-baseline(m)  n-baseline(m)  u-baseline(m)   Q  ns   sde(m)   sdn(m)   sdu(m)  sden(m)  sdnu(m)  sdue(m) age(s)  ratio
2024/01/07 00:00:00.000         0.0000         0.0000         0.0000   1   9   0.0200   0.0100   0.0300   0.0050   0.0000  -0.0100   0.00    9.9
2024/01/07 00:00:01.000      1200.5000     -800.2500        12.0000   2   9   0.0200   0.0100   0.0300   0.0050  -0.0100   0.0000   1.00    2.0
)";
    pathscore_rtklib_reader reader(write(baselines), "LPH_ENU_HPR");
    reader.open();
    EXPECT_STREQ(reader.file_frame(), "LPH_ENU_HPR");
    tPVA_epoch e{};
    ASSERT_TRUE(reader.read_epoch(&e));
    EXPECT_NEAR(e.pos[0], 35.123456789, 1e-12);
    EXPECT_NEAR(e.pos[1], -139.123456789, 1e-12);
    EXPECT_NEAR(e.pos[2], 45.1234, 1e-8);
    // σ and correlations as for the geodetic form: sdn, sde, sdu; (N,E) 0.005²/(0.01·0.02) = 0.125,
    // (E,U) from sdue −0.01²/(0.02·0.03) = −1/6.
    EXPECT_DOUBLE_EQ(e.std_pos[2], 0.03);
    EXPECT_DOUBLE_EQ(e.cor_pos[0], 0.125);
    EXPECT_DOUBLE_EQ(e.cor_pos[1], 0.0);
    EXPECT_DOUBLE_EQ(e.cor_pos[2], -1.0 / 6.0);

    // The second baseline by hand: the base in ECEF, plus East, North, Up on the base's axes, back to
    // latitude, longitude, height.
    ASSERT_TRUE(reader.read_epoch(&e));
    const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
    double X, Y, Z;
    earth.Forward(35.123456789, -139.123456789, 45.1234, X, Y, Z);
    const double d = 3.14159265358979323846 / 180.0, f = 35.123456789 * d, l = -139.123456789 * d;
    const double east = 1200.5, north = -800.25, up = 12.0;
    X += -std::sin(l) * east - std::sin(f) * std::cos(l) * north + std::cos(f) * std::cos(l) * up;
    Y += std::cos(l) * east - std::sin(f) * std::sin(l) * north + std::cos(f) * std::sin(l) * up;
    Z += std::cos(f) * north + std::sin(f) * up;
    double lat, lon, h;
    earth.Reverse(X, Y, Z, lat, lon, h);
    EXPECT_NEAR(e.pos[0], lat, 1e-11);
    EXPECT_NEAR(e.pos[1], lon, 1e-11);
    EXPECT_NEAR(e.pos[2], h, 1e-6);
    // (N,U) from sdnu: −0.01²/(0.01·0.03) = −1/3.
    EXPECT_DOUBLE_EQ(e.cor_pos[1], -1.0 / 3.0);
    EXPECT_FALSE(reader.read_epoch(&e));

    // Degrees, minutes and seconds on the ref pos line, as RTKLIB writes them with its degf option.
    std::string dms = baselines;
    dms.replace(dms.find("35.123456789-139.123456789   45.1234"), 36, " 35 07 24.44444 -139 07 24.44444   45.1234");
    pathscore_rtklib_reader dms_reader(write(dms), "LPH_ENU_HPR");
    dms_reader.open();
    ASSERT_TRUE(dms_reader.read_epoch(&e));
    EXPECT_NEAR(e.pos[0], 35.0 + 7.0 / 60.0 + 24.44444 / 3600.0, 1e-12);
    EXPECT_NEAR(e.pos[1], -(139.0 + 7.0 / 60.0 + 24.44444 / 3600.0), 1e-12);
}

TEST_F(rtklib_reader_test, faults_are_named) {
    struct row {
        const char* name;
        std::string text;
        const char* frame;
        bool at_open;
        const char* expected;
    } rows[] = {
        {"no column header", "2024/01/07 00:00:00.000 45 7 100 1 10\n", "LPH_ENU_HPR", true,
         "no \"%\" header line names the columns"},
        {"time scale", std::string(geodetic_dates).replace(std::string(geodetic_dates).find("GPST "), 4, "JST "),
         "LPH_ENU_HPR", true, "time scale \"JST\""},
        {"frame of the options", geodetic_dates, "ECEF_ECEF_EXP", true, "so its frame is LPH_ENU_HPR"},
        {"baseline without its base", "%  GPST  e-baseline(m) n-baseline(m) u-baseline(m) Q ns\n", "LPH_ENU_HPR", true,
         "no \"% ref pos :\" line gives the latitude, longitude and height of the base station"},
        {"baseline with a base of two numbers",
         "% ref pos   : 35.1 139.2\n%  GPST  e-baseline(m) n-baseline(m) u-baseline(m) Q ns\n", "LPH_ENU_HPR", true,
         "the \"% ref pos :\" line (\" 35.1 139.2\") does not give the base station's latitude"},
        // A base height of 1e300 gave a path length of 0 and σ of 1e-18 m, 1e16 wrong figures, and exit 0.
        {"base far above the Earth", "% ref pos   : 35.1 139.2 1e300\n%  GPST  e-baseline(m) n-baseline(m) u-baseline(m) Q ns\n",
         "LPH_ENU_HPR", true, "gives the base station's height 1e+300 m, more than 100 km from the Earth's surface"},
        {"base far below the Earth", "% ref pos   : 35.1 139.2 -1e16\n%  GPST  e-baseline(m) n-baseline(m) u-baseline(m) Q ns\n",
         "LPH_ENU_HPR", true, "gives the base station's height -1e+16 m, more than 100 km"},
        {"base just beyond 100 km", "% ref pos   : 35.1 139.2 100000.5\n%  GPST  e-baseline(m) n-baseline(m) u-baseline(m) Q ns\n",
         "LPH_ENU_HPR", true, "gives the base station's height 100000.5 m"},
        {"short record", std::string(geodetic_dates) + "2024/01/07 00:00:02.000 45.0 7.5 101.0 1 9\n",
         "LPH_ENU_HPR", false, "line 8 has 7 fields; the header of the .pos file names 15"},
        {"bad value", std::string(geodetic_dates) + "2024/01/07 00:00:02.000 45.0 7.5 1o1.0 1 9 0 0 0 0 0 0 0 0\n",
         "LPH_ENU_HPR", false, "Unrecognised value found (\"1o1.0\" in column 5 of line 8"},
        {"bad date", std::string(geodetic_dates) + "2024/02/30 00:00:02.000 45.0 7.5 101.0 1 9 0 0 0 0 0 0 0 0\n",
         "LPH_ENU_HPR", false, "time stamp \"2024/02/30 00:00:02.000\" at line 8"},
    };
    for (const row& r : rows) {
        pathscore_rtklib_reader reader(write(r.text), r.frame);
        try {
            reader.open();
            ASSERT_FALSE(r.at_open) << r.name;
            tPVA_epoch e{};
            while (reader.read_epoch(&e)) {
            }
            ADD_FAILURE() << r.name << ": no failure";
        } catch (const e_any& e) {
            EXPECT_NE(e._description().find(r.expected), std::string::npos) << r.name << ": " << e._description();
        }
    }
}

}  // namespace
