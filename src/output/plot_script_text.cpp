#include "output/plot_script_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "contract.h"
#include "file_path.h"
#include "markup_text.h"
#include "plan/run_plan.h"

namespace plot_script_text {
namespace {

constexpr const char version[] = "1.0";

constexpr const char separator_line[] = "#---------------------------------------------------------------";
constexpr const char time_label[] = "Time[s]";

// Curve colours: first, second and third component, distances, reference curves.
constexpr std::array<const char*, 3> component_colours = {"#e88527", "#c72be3", "#59585c"};
constexpr const char distance_colour[] = "violet";
constexpr const char reference_colour[] = "green";

// The lines that leave gnuplot's state clean; they close the main script and open the other two.
constexpr const char closing_lines[] =
    "unset output\n"
    "unset xrange\n"
    "unset yrange\n"
    "unset colorbox\n"
    "unset rmargin\n"
    "unset lmargin\n"
    "unset multiplot\n";

// The images carry the extension ".jpg": they are JPEG images.
constexpr const char terminal_line[] = "set terminal jpeg size 1024, 768\n";

/// A fixed text inside a single-quoted gnuplot string, read literally, where a quote is written twice.
std::string single_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted.push_back('\'');
        quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}

/// A number as a formatted stream prints it by default (%g: 6 significant digits).
std::string default_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

/// Labels of one quantity's three components.
struct component_labels {
    std::array<std::string, 3> short_label;  // in image names, curve titles and multiplot axes
    std::array<std::string, 3> long_label;   // in comment lines and axis labels
    std::array<std::string, 3> unit;         // "[deg]", "[m]", "[m/s]"
};

/// Everything a script refers to, derived once from the run's plan.
struct script_context {
    const run_plan& plan;
    const pathscore_options& options;
    std::string base;  // the output file path
    std::string id;
    bool binary = false;
    std::string trajectory_data;
    std::string reference_data;
    std::string differences;
    std::string normalized_H;
    std::string normalized_G;
    std::string integrity;
    component_labels position;
    component_labels velocity;
    component_labels attitude;
    // Attitude names in upper case for the comment lines ("HEADING PLOT").
    std::array<std::string, 3> attitude_comment_names{"HEADING", "PITCH", "ROLL"};

    explicit script_context(const run_plan& p) : plan(p), options(p.options()) {
        const pathscore_options& o = options;
        base = o.get_output_file();
        id = o.get_id();
        binary = o.get_output_format() == output_format::PS_binary_file;
        const output_names& names = plan.names();
        trajectory_data = names.trajectory_data();
        reference_data = names.reference_data();
        differences = names.differences();
        normalized_H = names.normalized_H();
        normalized_G = names.normalized_G();
        integrity = names.integrity();

        if (plan.output_frame() == frame_code::NED_NED_HPR) {
            position = {{"N", "E", "D"}, {"North", "East", "Down"}, {"[m]", "[m]", "[m]"}};
            velocity = {{"VN", "VE", "VD"},
                        {"Velocity North", "Velocity East", "Velocity Down"},
                        {"[m/s]", "[m/s]", "[m/s]"}};
        } else {
            position = {{"LAT", "LON", "HEI"}, {"Latitude", "Longitude", "Height"}, {"[deg]", "[deg]", "[m]"}};
            velocity = {{"VE", "VN", "VU"},
                        {"Velocity East", "Velocity North", "Velocity Up"},
                        {"[m/s]", "[m/s]", "[m/s]"}};
        }
        attitude = {{"HEAD", "PITCH", "ROLL"}, {"Heading", "Pitch", "Roll"}, {"[deg]", "[deg]", "[deg]"}};
    }

    /// The data source of a plot: the quoted file name, with the binary format clause for the binary data
    /// files (doubles_per_record > 0 when the file follows the output type).
    std::string source(const std::string& file, int doubles_per_record) const {
        std::string text = quoted_file_name(file);
        if (binary && doubles_per_record > 0) {
            text += " binary format=\"%" + std::to_string(doubles_per_record) + "double\" endian=little";
        }
        return text;
    }
    // time(1) + pos(3) + vel(3) + att(3) + std_pos(3) + std_vel(3) + std_att(3) = 19 doubles
    std::string trajectory_source() const { return source(trajectory_data, 19); }
    // time(1) + pos(3) + vel(3) + att(3) = 10 doubles
    std::string reference_source() const { return source(reference_data, 10); }
    // time(1) + differences(9) + DIST_POS + DIST_VEL + DIST_ATT = 13 doubles
    std::string differences_source() const { return source(differences, 13); }
};

/// Builds a script text line by line.
class script_builder {
public:
    explicit script_builder(const script_context& context) : c_(context) {}

    void line(const std::string& text) {
        text_ += text;
        text_ += '\n';
    }
    void raw(const char* text) { text_ += text; }

    /// Opens a plot block: an empty line, then "#", the comment line and "#".
    void block(const std::string& comment) {
        text_ += "\n#\n";
        line(comment);
        line("#");
    }
    /// The output line of an image <base>_<id><suffix>.
    void output(const std::string& image_suffix) {
        line("set output " + quoted_file_name(c_.base + "_" + c_.id + image_suffix));
    }
    /// The title line: the run identifier followed by the suffix.
    void title(const std::string& suffix) { line("set title " + quoted_title(c_.id + suffix)); }
    void labels(const std::string& x, const std::string& y) {
        line("set xlabel " + single_quoted(x));
        line("set ylabel " + single_quoted(y));
    }

    /// One curve over time of column `column` of a source in a colour.
    static std::string curve(const std::string& source, int column, const std::string& colour) {
        return source + " u 1:" + std::to_string(column) + " w l lc rgb " + single_quoted(colour);
    }
    static std::string zero_line(const std::string& colour) { return "f(x) lc rgb " + single_quoted(colour); }

    /// Three components over time in the component colours, titled, with the zero line when asked, in one
    /// image.
    void three_curves(const std::string& comment, const std::string& image_suffix, const std::string& title_suffix,
                      const std::string& ylabel, const std::string& source, std::array<int, 3> columns,
                      const std::array<std::string, 3>& curve_titles, bool with_zero_line) {
        block(comment);
        output(image_suffix);
        title(title_suffix);
        labels(time_label, ylabel);
        line("set key right top");
        line("set key noautotitle");
        line("set multiplot");
        std::string plot = "plot ";
        for (int k = 0; k < 3; ++k) {
            if (k > 0) plot += ", ";
            plot += curve(source, columns[k], component_colours[k]) + " title " + single_quoted(curve_titles[k]);
        }
        if (with_zero_line) plot += ", " + zero_line(reference_colour);
        line(plot);
        line("unset multiplot");
    }

    /// One column over time, in a colour, with the zero line when asked.
    void single_curve(const std::string& comment, const std::string& image_suffix, const std::string& title_suffix,
                      const std::string& ylabel, const std::string& source, int column, const std::string& colour,
                      bool with_zero_line) {
        block(comment);
        output(image_suffix);
        title(title_suffix);
        labels(time_label, ylabel);
        std::string plot = "plot " + curve(source, column, colour) + " notitle";
        if (with_zero_line) plot += ", " + zero_line("black") + " notitle";
        line(plot);
    }

    /// The input trajectory and the reference over time, column `column` of both data files.
    void comparative(const std::string& comment, const std::string& image_suffix, const std::string& title_suffix,
                     const std::string& ylabel, int column, const std::string& colour) {
        block(comment);
        output(image_suffix);
        title(title_suffix);
        labels(time_label, ylabel);
        line("set key right top");
        line("set key noautotitle");
        line("set multiplot");
        line("plot " + curve(c_.trajectory_source(), column, colour) + " title 'Trajectory', " +
             curve(c_.reference_source(), column, reference_colour) + " title 'Reference'");
        line("unset multiplot");
    }

    /// Three stacked panels, one component each; the title on the top panel only.
    void stacked_panels(const std::string& comment, const std::string& image_suffix,
                        const std::string& title_suffix, const std::string& source, std::array<int, 3> columns,
                        const std::array<std::string, 3>& ylabels) {
        static constexpr const char* origins[3] = {"set origin 0.0, 0.66", "set origin 0.0, 0.33",
                                                   "set origin 0.0, 0.0"};
        block(comment);
        output(image_suffix);
        title(title_suffix);
        line("set multiplot");
        for (int k = 0; k < 3; ++k) {
            line("set size nosquare 1.0,0.33");
            line(origins[k]);
            labels(time_label, ylabels[k]);
            line("plot " + curve(source, columns[k], component_colours[k]) + " notitle");
            if (k == 0) line("unset title");
        }
        line("unset size");
        line("unset origin");
        line("unset multiplot");
    }

    const std::string& text() const { return text_; }

private:
    const script_context& c_;
    std::string text_;
};

std::string banner(const run_plan& plan, const char* stars, const char* name) {
    std::string text;
    text += stars;
    text += '\n';
    text += name;
    text += '\n';
    text += stars;
    text += "\n\n";
    text += "#PATHSCORE VERSION: ";
    text += version;
    text += '\n';
    text += "#DATA SET:                    " + comment_text(plan.options().get_trajectory_input_file()) + "\n";
    text += separator_line;
    text += '\n';
    return text;
}

// Position differences of the external assessment: per component, the distance, each component beside the
// reference, and the three stacked.
void position_difference_blocks(script_builder& s, const script_context& c) {
    const component_labels& p = c.position;
    const std::string differences = c.differences_source();

    s.three_curves("# POSITION DIFFERENCES PLOT", "_POS_DIFF.jpg", " : position differences",
                   "Position differences [m]", differences, {2, 3, 4}, p.short_label, true);
    for (int k = 0; k < 3; ++k) {
        s.single_curve("#" + p.long_label[k] + " DIFFERENCES PLOT", "_" + p.short_label[k] + "_DIFF.jpg",
                       " : " + p.long_label[k] + " differences", p.long_label[k] + " differences [m]", differences,
                       2 + k, component_colours[k], true);
    }
    s.single_curve("#POSITION DIST PLOT", "_POS_DIST.jpg", " : position distance", "Position distance [m]",
                   differences, 11, distance_colour, false);
    for (int k = 0; k < 3; ++k) {
        s.comparative("#" + p.long_label[k] + " COMPARATIVE PLOT", "_" + p.short_label[k] + "_COMPARED.jpg",
                      " : " + p.long_label[k] + " trajectory and reference", p.long_label[k] + " " + p.unit[k],
                      2 + k, component_colours[k]);
    }
    s.stacked_panels("#\tPosition Differences MULTIPLOT", "_POS_DIFF_MULTIPLOT.jpg", " : position differences",
                     differences, {2, 3, 4},
                     {p.short_label[0] + " [m]", p.short_label[1] + " [m]", p.short_label[2] + " [m]"});
}

// The position differences scaled by H and by G, for those switched on.
void normalized_difference_blocks(script_builder& s, const script_context& c) {
    const pathscore_options& o = c.options;
    const component_labels& p = c.position;
    struct normalized_set {
        bool on;
        const char* letter;
        const std::string& file;
    };
    const normalized_set sets[2] = {{o.normalized_differences_H_ON_, "H", c.normalized_H},
                                    {o.normalized_differences_G_ON_, "G", c.normalized_G}};
    for (const normalized_set& set : sets) {
        if (!set.on) continue;
        const std::string letter = set.letter;
        // time(1) + normalized components(3) + normalized distance(1), always text
        const std::string source = quoted_file_name(set.file);
        s.stacked_panels("#\tPosition Norm Differences " + letter + " MULTIPLOT",
                         "_POS_DIFF_NORM_" + letter + "_MULTIPLOT.jpg",
                         " : position differences scaled by " + letter, source, {2, 3, 4},
                         {p.short_label[0] + " [-]", p.short_label[1] + " [-]", p.short_label[2] + " [-]"});
        for (int k = 0; k < 3; ++k) {
            s.single_curve("#" + p.long_label[k] + " NORM " + letter + " DIFFERENCES PLOT",
                           "_" + p.short_label[k] + "_DIFF_NORM_" + letter + ".jpg",
                           " : " + p.long_label[k] + " differences scaled by " + letter,
                           p.long_label[k] + " differences scaled by " + letter + " [-]", source, 2 + k,
                           component_colours[k], true);
        }
        s.single_curve("#POSITION NORM " + letter + " DIST PLOT", "_POS_NORM_" + letter + "_DIST.jpg",
                       " : position distance scaled by " + letter,
                       "Position distance scaled by " + letter + " [-]", source, 5, distance_colour, false);
    }
}

// The dominant eigenvalues of the integrity records over time, 3D, horizontal and vertical.
void integrity_blocks(script_builder& s, const script_context& c) {
    // integrity file: time(1) + eigenvalues 3D, horizontal, vertical(3) + error estimates N, E, D(3)
    //                 + reference differences N, E, D(3) = 10 columns, always text
    struct integrity_plot {
        const char* comment;
        const char* image;
        int column;
        const char* ylabel;
        const char* title;
    };
    static constexpr integrity_plot plots[3] = {{"#NED (3D) INTEGRITY PLOT", "_NED_INTEGRITY.jpg", 2,
                                                 " NED dominant eigenvalue [-]", " : 3D Integrity"},
                                                {"#NE (2D) INTEGRITY PLOT", "_NE_INTEGRITY.jpg", 3,
                                                 "  NE dominant eigenvalue [-]", " : Planimetry integrity"},
                                                {"#D (1D) INTEGRITY PLOT", "_D_INTEGRITY.jpg", 4,
                                                 " Down dominant eigenvalue [-]", " : Height integrity "}};
    for (const integrity_plot& plot : plots) {
        s.block(plot.comment);
        s.output(plot.image);
        s.title(plot.title);
        s.labels(time_label, plot.ylabel);
        // Red where the eigenvalue reaches 1 (G no longer inside H), navy below.
        s.line("color(y) = y >= 1 ? (16711680) : (128)");
        const std::string column = std::to_string(plot.column);
        s.line("plot " + quoted_file_name(c.integrity) + " using 1:" + column + ":(color($" + column +
               ")) with lines linecolor rgb variable notitle");
    }
}

// One Stanford plot per NED axis: estimated error against the reference difference, with the alarm limit.
void stanford_blocks(script_builder& s, const script_context& c) {
    const pathscore_options& o = c.options;
    const matrix_ge H = o.get_alarm_limit_matrix();
    static constexpr const char* names[3] = {"NORTH", "EAST", "DOWN"};
    static constexpr const char* axes[3] = {"North", "East", "Down"};
    static constexpr const char* letters[3] = {"N", "E", "D"};
    for (int i = 1; i <= 3; ++i) {
        const double k = std::sqrt(H(i, i));
        const double m = 4.0 / 3.0 * k;
        const std::string axis = axes[i - 1];
        s.block(std::string("#") + names[i - 1] + " (1D) STANFORD PLOT");
        s.output(std::string("_") + letters[i - 1] + "_STANFORD_PLOT.jpg");
        s.title(" : Stanford Plot");
        s.labels(axis + " error (differences) [m]", axis + " estimated error (G) [m]");
        s.line("m = " + default_number(m));
        s.line("k = " + default_number(k));
        s.line("unset key");
        s.line("set xrange[0:m]");
        s.line("set yrange[0:m]");
        s.line("set arrow from 0, 0 to m, m filled back lw 1 lc rgb \"green\" nohead");
        s.line("set arrow from 0, k to k, k filled back lw 1 lc rgb \"blue\" nohead");
        s.line("set arrow from k, 0 to k, k filled back lw 1 lc rgb \"red\" nohead");
        s.line("set arrow from k, k to k, m filled back lw 1 lc rgb \"blue\" nohead");
        s.line("set arrow from k, k to m, k filled back lw 1 lc rgb \"red\" nohead");
        s.line("crop(x) = x >= m ? m : x");
        s.line(
            "color_gradient(x, y) = floor(sqrt((y / m)**2 + (x / m)**2) * 255) * 256 * 256 + (255 - "
            "floor(sqrt((y / m)**2 + (x / m)**2) * 255)) * 256");
        s.line(
            "color(x, y) = !(x > k && y > k) && (x > k) ? 255 * 256 * 256 : (!(x > k && y > k) && (y > k) ? "
            "255 : (!(x > k && y > k) ? color_gradient(x, y) : 255 * 256))");
        // x: reference difference (columns 8-10), y: estimated error (columns 5-7)
        const std::string x = "crop($" + std::to_string(7 + i) + ")";
        const std::string y = "crop($" + std::to_string(4 + i) + ")";
        s.line("plot " + quoted_file_name(c.integrity) + " u(" + x + ") : (" + y + ") : (color(" + x + ", " +
               y + ")) with p pt 5 ps 0.5 linecolor rgb variable");
        s.line("unset xrange");
        s.line("unset yrange");
        s.line("unset arrow");
    }
}

// Plots of the external position assessment: differences, distance, comparison with the reference,
// normalized differences, integrity and Stanford plots.
void external_position_blocks(script_builder& s, const script_context& c) {
    position_difference_blocks(s, c);
    normalized_difference_blocks(s, c);
    if (c.options.availability_test_ON_) integrity_blocks(s, c);
    if (c.options.stanford_plotting_ON_) stanford_blocks(s, c);
}

void external_velocity_blocks(script_builder& s, const script_context& c) {
    const component_labels& v = c.velocity;
    const std::string differences = c.differences_source();
    s.three_curves("#\tVELOCITY DIFFERENCES PLOT", "_VEL_DIFF.jpg", " : velocity differences", "Difference [m/s]",
                   differences, {5, 6, 7}, v.short_label, true);
    for (int k = 0; k < 3; ++k) {
        s.single_curve("#" + v.long_label[k] + " DIFFERENCES PLOT", "_" + v.short_label[k] + "_DIFF.jpg",
                       " : " + v.long_label[k] + " differences", v.long_label[k] + " differences [m/s]",
                       differences, 5 + k, component_colours[k], true);
    }
    s.single_curve("# VELOCITY DISTANCE PLOT", "_VEL_DIST.jpg", " : velocity distance", "Velocity distance [m/s]",
                   differences, 12, distance_colour, false);
    for (int k = 0; k < 3; ++k) {
        s.comparative("#" + v.long_label[k] + " COMPARATIVE PLOT", "_" + v.short_label[k] + "_COMPARED.jpg",
                      " : " + v.long_label[k] + " trajectory and reference", v.long_label[k] + " [m/s]", 5 + k,
                      component_colours[k]);
    }
    s.stacked_panels("#\tVelocities Differences MULTIPLOT", "_VEL_DIFF_MULTIPLOT.jpg", " : velocity differences",
                     differences, {5, 6, 7},
                     {v.short_label[0] + " [m/s]", v.short_label[1] + " [m/s]", v.short_label[2] + " [m/s]"});
}

void external_attitude_blocks(script_builder& s, const script_context& c) {
    const component_labels& a = c.attitude;
    const std::string differences = c.differences_source();
    s.three_curves("#\tATTITUDE DIFFERENCES PLOT", "_ATT_DIFF.jpg", " : attitude differences", "Difference [deg]",
                   differences, {8, 9, 10}, a.short_label, true);
    for (int k = 0; k < 3; ++k) {
        s.single_curve("# " + c.attitude_comment_names[k] + " DIFFERENCES PLOT",
                       "_" + a.short_label[k] + "_DIFF.jpg", " : " + a.long_label[k] + " differences",
                       a.long_label[k] + " differences [deg]", differences, 8 + k, component_colours[k], true);
    }
    s.single_curve("# ATTITUDE DIST PLOT", "_ATT_DIST.jpg", " : attitude distance", "Attitude distance [deg]",
                   differences, 13, distance_colour, false);
    for (int k = 0; k < 3; ++k) {
        s.comparative("#\t" + c.attitude_comment_names[k] + " COMPARATIVE PLOT",
                      "_" + a.short_label[k] + "_COMPARED.jpg",
                      " : " + a.long_label[k] + " trajectory and reference", a.long_label[k] + " [deg]", 8 + k,
                      component_colours[k]);
    }
    s.stacked_panels("#\tAttitude Differences MULTIPLOT", "_ATT_DIFF_MULTIPLOT.jpg", " : attitude differences",
                     differences, {8, 9, 10},
                     {a.short_label[0] + " [deg]", a.short_label[1] + " [deg]", a.short_label[2] + " [deg]"});
}

// trajectory data: time(1) + pos(3) + vel(3) + att(3) + std_pos(3) + std_vel(3) + std_att(3) + cor_pos(3, text)
void position_blocks(script_builder& s, const script_context& c) {
    const component_labels& p = c.position;
    const std::string trajectory = c.trajectory_source();
    s.block("#\tPLANIMETRY ");
    s.output("_POS_PLANIMETRY.jpg");
    s.title(" : planimetry");
    // East (or longitude) across, North (or latitude) up, as on a map: the other way round mirrors the path.
    s.labels(p.long_label[1] + " " + p.unit[1], p.long_label[0] + " " + p.unit[0]);
    s.line("set cblabel " + single_quoted(p.long_label[2] + " " + p.unit[2]));
    s.line("set pm3d");
    s.line("set colorbox");
    s.line("plot " + trajectory + " u 3:2:4 palette ps 0.01 notitle");
    s.line("unset colorbox");
    for (int k = 0; k < 3; ++k) {
        s.single_curve("#" + p.long_label[k] + " PLOT", "_" + p.short_label[k] + "_TRAJ.jpg",
                       " : " + p.long_label[k], p.long_label[k] + " " + p.unit[k], trajectory, 2 + k,
                       component_colours[k], false);
    }
    s.stacked_panels("#\tPOSITION MULTIPLOT", "_POS_MULTIPLOT.jpg", " : position ", trajectory, {2, 3, 4},
                     {p.short_label[0] + " " + p.unit[0], p.short_label[1] + " " + p.unit[1],
                      p.short_label[2] + " " + p.unit[2]});
    if (c.plan.trajectory().std_position()) {
        for (int k = 0; k < 3; ++k) {
            s.single_curve("#" + p.long_label[k] + " STD PLOT", "_STD_" + p.short_label[k] + "_TRAJ.jpg",
                           " : " + p.long_label[k] + " standard deviation", p.long_label[k] + " STD " + p.unit[k],
                           trajectory, 11 + k, component_colours[k], false);
        }
    }
}

void velocity_blocks(script_builder& s, const script_context& c) {
    const component_labels& v = c.velocity;
    const std::string trajectory = c.trajectory_source();
    s.three_curves("#\tVELOCITY PLOT", "_VEL_TRAJ.jpg", " : velocity", "Velocity [m/s]", trajectory, {5, 6, 7},
                   v.short_label, false);
    for (int k = 0; k < 3; ++k) {
        s.single_curve("#" + v.long_label[k] + " PLOT", "_" + v.short_label[k] + "_TRAJ.jpg",
                       " : " + v.long_label[k], v.long_label[k] + " [m/s]", trajectory, 5 + k,
                       component_colours[k], false);
    }
    s.stacked_panels("#\tVELOCITY MULTIPLOT", "_VEL_MULTIPLOT.jpg", " : velocity ", trajectory, {5, 6, 7},
                     {v.short_label[0] + " [m/s]", v.short_label[1] + " [m/s]", v.short_label[2] + " [m/s]"});
    if (c.plan.trajectory().std_velocity) {
        for (int k = 0; k < 3; ++k) {
            s.single_curve("#" + v.long_label[k] + " STD PLOT", "_STD_" + v.short_label[k] + "_TRAJ.jpg",
                           " : " + v.long_label[k] + " standard deviation", v.long_label[k] + " STD [m/s]",
                           trajectory, 14 + k, component_colours[k], false);
        }
    }
}

void attitude_blocks(script_builder& s, const script_context& c) {
    const component_labels& a = c.attitude;
    const std::string trajectory = c.trajectory_source();
    s.three_curves("#\tATTITUDE PLOT", "_ATT_TRAJ.jpg", " : attitude", "Attitude [deg]", trajectory, {8, 9, 10},
                   a.short_label, false);
    for (int k = 0; k < 3; ++k) {
        s.single_curve("# " + c.attitude_comment_names[k] + " PLOT", "_" + a.short_label[k] + "_TRAJ.jpg",
                       " : " + a.long_label[k], a.long_label[k] + " [deg]", trajectory, 8 + k,
                       component_colours[k], false);
    }
    s.stacked_panels("#\tATTITUDE MULTIPLOT", "_ATT_MULTIPLOT.jpg", " : attitude ", trajectory, {8, 9, 10},
                     {a.short_label[0] + " [deg]", a.short_label[1] + " [deg]", a.short_label[2] + " [deg]"});
    if (c.plan.trajectory().std_attitude) {
        for (int k = 0; k < 3; ++k) {
            s.single_curve("# " + c.attitude_comment_names[k] + " STD PLOT",
                           "_STD_" + a.short_label[k] + "_TRAJ.jpg",
                           " : " + a.long_label[k] + " standard deviation", a.long_label[k] + " STD [deg]",
                           trajectory, 17 + k, component_colours[k], false);
        }
    }
}

/// The image suffix "_<prefix>_<file number>[_<parameter number>].jpg".
std::string numbered_image(const std::string& prefix, std::size_t file, int parameter = 0) {
    std::string suffix = "_" + prefix + "_" + std::to_string(file);
    if (parameter > 0) suffix += "_" + std::to_string(parameter);
    return suffix + ".jpg";
}

/// All parameters of an estimator file (time, then one value per parameter) in one image, titled R#k.
void all_parameters(script_builder& s, const std::string& source, int count) {
    s.line("set key right top");
    s.line("set key noautotitle");
    s.line("set multiplot");
    std::string plot = "plot ";
    for (int k = 1; k <= count; ++k) {
        if (k > 1) plot += ", ";
        plot += source + " u 1:" + std::to_string(k + 1) + " w l title " + single_quoted("R#" + std::to_string(k));
    }
    s.line(plot);
    s.line("unset multiplot");
}

}  // namespace

bool main_script_wanted(const run_plan& plan) {
    const pathscore_options& o = plan.options();
    return o.position_plotting_ON_ || o.velocity_plotting_ON_ || o.attitude_plotting_ON_ ||
           o.extended_plotting_ON_ || o.ext_position_plotting_ON_ || o.ext_velocity_plotting_ON_ ||
           o.ext_attitude_plotting_ON_;
}

bool residuals_script_wanted(const run_plan& plan) { return plan.options().residuals_plotting_ON_; }

bool redundancies_script_wanted(const run_plan& plan) { return plan.options().redundancies_plotting_ON_; }

std::string main_banner(const run_plan& plan) {
    return banner(plan, "#**********************************", "#*PATHSCORE PLOTING FILE*");
}

std::string residuals_banner(const run_plan& plan) {
    return banner(plan, "#********************************************", "#*PATHSCORE RESIDUALS PLOTING FILE*");
}

std::string redundancies_banner(const run_plan& plan) {
    return banner(plan, "#***********************************************",
                  "#*PATHSCORE REDUNDANCIES PLOTING FILE*");
}

std::string main_commands(const run_plan& plan) {
    const pathscore_options& options = plan.options();
    const script_context c(plan);
    script_builder s(c);
    s.line("");
    s.line("unset xrange");
    s.line("unset yrange");
    s.line("unset colorbox");
    s.line("unset rmargin");
    s.line("unset lmargin");
    s.line("unset multiplot");
    s.raw(terminal_line);
    // The zero line of the difference plots.
    s.line("f(x) = 0");

    if (options.ext_position_plotting_ON_) external_position_blocks(s, c);
    if (options.ext_velocity_plotting_ON_) external_velocity_blocks(s, c);
    if (options.ext_attitude_plotting_ON_) external_attitude_blocks(s, c);
    if (options.position_plotting_ON_) position_blocks(s, c);
    if (options.velocity_plotting_ON_) velocity_blocks(s, c);
    if (options.attitude_plotting_ON_) attitude_blocks(s, c);

    s.line("");
    s.raw(closing_lines);
    return s.text();
}

std::string residuals_commands(const run_plan& plan) {
    const pathscore_options& options = plan.options();
    const script_context c(plan);
    script_builder s(c);
    s.raw(closing_lines);
    s.raw(terminal_line);
    const std::vector<std::string> files = options.get_residuals_files();
    const std::vector<int> dims = options.get_residuals_dims();
    for (std::size_t f = 0; f < files.size() && f < dims.size(); ++f) {
        // residuals file: time(1) + one residual per parameter(dims[f]) per record
        const std::string& file = files[f];
        const std::string source = quoted_file_name(file);
        const std::string file_comment = comment_text(file);
        const std::string name = split_path(file).stem();
        s.block("# RESIDUALS FILE PLOT (" + file_comment + ")");
        s.output(numbered_image("RES", f + 1));
        s.title(" : residuals of " + name);
        s.labels(time_label, "Residual value");
        all_parameters(s, source, dims[f]);
        for (int k = 1; k <= dims[f]; ++k) {
            const std::string number = std::to_string(k);
            s.single_curve("# RESIDUAL #" + number + " PLOT (" + file_comment + ")",
                           numbered_image("RES", f + 1, k), " : residual #" + number + " of " + name,
                           "Residual #" + number + " value", source, k + 1, component_colours[0], false);
        }
    }
    return s.text();
}

std::string redundancies_commands(const run_plan& plan) {
    const pathscore_options& options = plan.options();
    const script_context c(plan);
    script_builder s(c);
    s.raw(closing_lines);
    s.raw(terminal_line);
    const std::vector<std::string> files = options.get_redundancies_files();
    const std::vector<int> dims = options.get_redundancies_dims();
    const output_names& names = plan.names();
    for (std::size_t f = 0; f < files.size() && f < dims.size(); ++f) {
        // input file: time(1) + one redundancy number per parameter(dims[f]) per record
        // result file: time(1) + per parameter k: redundancy(3k-1), controllability(3k), sensitivity(3k+1)
        const std::string& file = files[f];
        const std::string source = quoted_file_name(file);
        const std::string result = quoted_file_name(names.redundancies_result(file));
        const std::string file_comment = comment_text(file);
        const std::string name = split_path(file).stem();
        s.block("# REDUNDANCIES FILE PLOT (" + file_comment + ")");
        s.output(numbered_image("RED", f + 1));
        s.title(" : redundancies of " + name);
        s.labels(time_label, "Redundancy value");
        all_parameters(s, source, dims[f]);
        for (int k = 1; k <= dims[f]; ++k) {
            const std::string number = std::to_string(k);
            s.single_curve("# REDUNDANCY #" + number + " PLOT (" + file_comment + ")",
                           numbered_image("RED", f + 1, k), " : redundancy #" + number + " of " + name,
                           "Redundancy #" + number + " value", source, k + 1, component_colours[0], false);
            s.single_curve("# REDUNDANCIES Controllability PLOT (" + file_comment + ")",
                           numbered_image("RED_CONTROL", f + 1, k),
                           " : controllability of redundancy #" + number + " of " + name,
                           "Controllability Parameter of red. #" + number, result, 3 * k, component_colours[1],
                           false);
            s.single_curve(
                "# REDUNDANCIES Sensitivity PLOT (" + file_comment + ")", numbered_image("RED_SENSE", f + 1, k),
                " : sensitivity of redundancy #" + number + " of " + name,
                "Sensitivity Parameter of red. #" + number, result, 3 * k + 1, component_colours[2], false);
        }
    }
    return s.text();
}

namespace {

/// Every outside text reaches a script through the functions below; none may hold a control character
/// (the options reader refuses them), since a line break would end the line it stands in.
void require_no_control_character(const std::string& text) {
    PS_REQUIRE(!has_control_character(text));
}

/// Whether gnuplot reads a file name starting with c as the plain name: '<' opens a pipe from a command,
/// '|' (set output) a pipe to one, '-', '+' and '++' are inline data and sampling, '$' a data block,
/// '~' the home folder, and a leading quote ends a single-quoted string at once.
bool is_plain_first_character(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) || c == '/' || c == '.' || c == '_' || byte >= 0x80;
}

/// A text inside a double-quoted gnuplot string: backslash and quote escaped, and the back quote, which
/// would run a command there, written as its octal escape.
std::string double_quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '`') {
            quoted += "\\140";
            continue;
        }
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace

std::string quoted_file_name(const std::string& name) {
    require_no_control_character(name);
    const std::string path = !name.empty() && is_plain_first_character(name[0]) ? name : "./" + name;
    // gnuplot ends a single-quoted string at the second of two doubled quotes in a row.
    if (path.find("''") == std::string::npos) return single_quoted(path);
    return double_quoted(path);
}

std::string quoted_title(const std::string& text) {
    require_no_control_character(text);
    return double_quoted(text);
}

std::string comment_text(const std::string& text) {
    require_no_control_character(text);
    // A comment line that ends in a backslash goes on over the next line.
    if (!text.empty() && text.back() == '\\') return text + " (ends with a backslash)";
    return text;
}

}  // namespace plot_script_text
