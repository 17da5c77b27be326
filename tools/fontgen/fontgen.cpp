// Makes the widget kit's built-in font: renders the printable ASCII
// characters of a TrueType font with cairo into 8-bit coverage images and
// writes them as a C++ data file. Run once; its output is kept in kit/.
//
//   fontgen [--smooth] [--name NAME] FONT.ttf EM-PIXELS OUTPUT.cpp
//
// Without --smooth every pixel is either ink or not (what small sizes need to
// stay sharp); NAME is the FontFace the file defines, kSmallSansFace unless told.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int advance, left, top, width, height;
    std::vector<unsigned char> coverage;
};

constexpr char kFirst = ' ';
constexpr char kLast = '~';
constexpr int kPad = 8;  // room around each character while it is rendered

bool smooth = false;

cairo_font_options_t* makeOptions() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    return options;
}

void extentsAt(cairo_font_face_t* face, double size, cairo_font_extents_t& out) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
    cairo_t* cr = cairo_create(s);
    cairo_font_options_t* options = makeOptions();
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, size);
    cairo_set_font_options(cr, options);
    cairo_font_extents(cr, &out);
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

Glyph render(cairo_font_face_t* face, double size, int ascent, char c) {
    cairo_font_extents_t fe;
    extentsAt(face, size, fe);
    const int boxW = static_cast<int>(std::ceil(fe.max_x_advance)) + 2 * kPad;
    const int boxH = static_cast<int>(std::ceil(fe.height)) + 2 * kPad;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, boxW, boxH);
    cairo_t* cr = cairo_create(s);
    cairo_font_options_t* options = makeOptions();
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, size);
    cairo_set_font_options(cr, options);
    const char text[2] = {c, 0};
    cairo_text_extents_t te;
    cairo_text_extents(cr, text, &te);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_move_to(cr, kPad, kPad + ascent);
    cairo_show_text(cr, text);
    cairo_surface_flush(s);

    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int x0 = boxW, y0 = boxH, x1 = -1, y1 = -1;
    for (int y = 0; y < boxH; ++y)
        for (int x = 0; x < boxW; ++x)
            if (data[y * stride + x]) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    Glyph g{static_cast<int>(std::lround(te.x_advance)), 0, 0, 0, 0, {}};
    if (x1 >= 0) {
        g.left = x0 - kPad;
        g.top = y0 - (kPad + ascent);
        g.width = x1 - x0 + 1;
        g.height = y1 - y0 + 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) g.coverage.push_back(data[y * stride + x]);
    }
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    std::string faceName = "kSmallSansFace";
    std::string options;
    while (argc > 1 && argv[1][0] == '-') {
        const std::string flag = argv[1];
        if (flag == "--smooth") {
            smooth = true;
            options += " --smooth";
        } else if (flag == "--name" && argc > 2) {
            faceName = argv[2];
            options += " --name " + faceName;
            --argc;
            ++argv;
        } else {
            argc = 0;
            break;
        }
        --argc;
        ++argv;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontgen [--smooth] [--name NAME] FONT.ttf EM-PIXELS OUTPUT.cpp\n");
        return 2;
    }
    const double size = std::atof(argv[2]);
    if (!(size >= 4 && size <= 64)) {
        std::fprintf(stderr, "fontgen: em size out of range\n");
        return 2;
    }
    FT_Library library;
    FT_Face ftFace;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &ftFace)) {
        std::fprintf(stderr, "fontgen: cannot read %s\n", argv[1]);
        return 1;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);

    cairo_font_extents_t fe;
    extentsAt(face, size, fe);
    const int ascent = static_cast<int>(std::lround(fe.ascent));
    const int descent = static_cast<int>(std::lround(fe.descent));

    std::vector<Glyph> glyphs;
    for (char c = kFirst; c <= kLast; ++c) glyphs.push_back(render(face, size, ascent, c));

    FILE* out = std::fopen(argv[3], "w");
    if (!out) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[3]);
        return 1;
    }
    std::string fontName = argv[1];
    fontName = fontName.substr(fontName.find_last_of('/') + 1);
    std::fprintf(out,
                 "// Generated by tools/fontgen from %s at %g pixels per em\n"
                 "// (ascent %d, descent %d%s). Do not edit; regenerate with\n"
                 "//   fontgen%s /usr/share/fonts/truetype/liberation2/%s %g %s\n"
                 "#include \"kit/font.h\"\n\nnamespace {\n\nconst uint8_t kCoverage[] = {\n",
                 fontName.c_str(), size, ascent, descent, smooth ? ", smoothed" : "", options.c_str(),
                 fontName.c_str(), size, argv[3]);
    size_t offset = 0;
    std::vector<size_t> offsets;
    for (const Glyph& g : glyphs) {
        offsets.push_back(offset);
        for (size_t i = 0; i < g.coverage.size(); ++i) {
            if (i % static_cast<size_t>(std::max(g.width, 1)) == 0) std::fprintf(out, "   ");
            std::fprintf(out, " %3u,", g.coverage[i]);
            if ((i + 1) % static_cast<size_t>(g.width) == 0) std::fprintf(out, "\n");
        }
        offset += g.coverage.size();
    }
    if (offset == 0) std::fprintf(out, "    0,\n");
    std::fprintf(out, "};\n\nconst FontGlyph kGlyphs[] = {\n");
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        const char c = static_cast<char>(kFirst + static_cast<int>(i));
        std::fprintf(out, "    {%d, %d, %d, %d, %d, %zu},  // '%s%c'\n", g.advance, g.left, g.top, g.width, g.height,
                     offsets[i], (c == '\\' || c == '\'') ? "\\" : "", c);
    }
    std::fprintf(out,
                 "};\n\n}  // namespace\n\nconst FontFace %s = {%d, %d, ' ', %zu, kGlyphs, kCoverage};\n",
                 faceName.c_str(), ascent, descent, glyphs.size());
    std::fclose(out);
    cairo_font_face_destroy(face);
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);
    return 0;
}
