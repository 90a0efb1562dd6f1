// The view of a drawing made by ezdxf: layer colours, layers off or frozen left out, a block
// placed by its insert in the insert's layer colour, a bulge drawn as an arc, and snaps.
#include <morvane/geometry_reader.h>
#include <qt/view_scene.h>
#include <win32/format.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The polyline's format letters give each vertex x, y, start width, end width and bulge, so the
// first vertex has a bulge of 1. Its arc spans 4*atan(1), that is 180 degrees, over a chord of 10,
// which makes the radius 5. It runs counterclockwise from (0,-6) to (10,-6) and so passes below
// the chord.
constexpr const char* kMake = R"(
import sys, ezdxf
doc = ezdxf.new()
doc.layers.add("RED", color=1)
doc.layers.add("GREEN", color=3).off()
doc.layers.add("BLUE", color=5).freeze()
block = doc.blocks.new("RING")
block.add_circle((0, 0), 2, dxfattribs={"layer": "0"})
msp = doc.modelspace()
msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "RED"})
msp.add_line((0, 5), (10, 5), dxfattribs={"layer": "GREEN"})
msp.add_line((0, 8), (10, 8), dxfattribs={"layer": "BLUE"})
msp.add_blockref("RING", (20, 0), dxfattribs={"layer": "RED"})
msp.add_lwpolyline([(0, -6, 0, 0, 1), (10, -6)], format="xyseb", dxfattribs={"layer": "RED"})
doc.saveas(sys.argv[1])
)";

struct Counts {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Each comparison adds 0 or 1. The gap between 80 and 150 leaves blended edge pixels out:
// (255,0,0) counts as red, (120,0,0) as nothing, and white fails the upper bounds of all three.
Counts countColours(const QImage& image) {
    Counts c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            c.red += p.red() > 150 && p.green() < 80 && p.blue() < 80;
            c.green += p.green() > 150 && p.red() < 80 && p.blue() < 80;
            c.blue += p.blue() > 150 && p.red() < 80 && p.green() < 80;
        }
    }
    return c;
}

TEST(DrawingView, DrawsWhatTheLayersShowAndPlacesBlocks) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("morv-view-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path drawing = folder / "layers.dxf";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python opens it.
    std::ofstream(folder / "make.py") << kMake;
    if (std::system(("/usr/bin/python3 '" + (folder / "make.py").string() + "' '" + drawing.string() +
                     "' 2>/dev/null")
                        .c_str()) != 0) {
        // GTEST_SKIP returns from the test, so the folder has to go first.
        fs::remove_all(folder);
        GTEST_SKIP() << "needs ezdxf for /usr/bin/python3 (Debian package python3-ezdxf)";
    }
    const auto geometry = morvane::readGeometry(drawing);
    ASSERT_TRUE(geometry) << win32::toUtf8(geometry.why());
    const auto scene = frontend::qt::geometryScene(*geometry);

    // Extents: the lines, the ring at (20,0) of radius 2, and the half circle below y = -6.
    const QRectF extents = scene->extents();
    EXPECT_NEAR(extents.left(), 0.0, 1e-9);
    EXPECT_NEAR(extents.right(), 22.0, 1e-6);
    // Drawing y grows upward while QRectF's top is its smaller y, so top is the arc's lowest
    // point, -6 - 5, and bottom is the ring's highest, 0 + 2. Counting the hidden lines at y 5 and
    // 8 would make bottom 8.
    EXPECT_NEAR(extents.top(), -11.0, 1e-6);  // the bulge of 1: a half circle of radius 5
    EXPECT_NEAR(extents.bottom(), 2.0, 1e-6) << "the extents are those of what is drawn";

    QImage image(460, 460, QImage::Format_RGB32);
    image.fill(Qt::black);
    QTransform toPixels;
    // The later call acts on a point first, so x becomes 20x + 10 and y becomes 220 - 20y: (20,2)
    // lands on pixel (410,180) and (5,-11) on (110,440).
    toPixels.translate(10, 220);
    toPixels.scale(20, -20);
    {
        QPainter painter(&image);
        // The rectangle reaches from y -12 to 10 and so holds the lines at y 5 and 8. Their
        // absence from the picture is then due to their layers.
        scene->paint(painter, toPixels, QRectF(-1, -12, 24, 22));
    }
    const Counts c = countColours(image);
    EXPECT_GT(c.red, 100);
    EXPECT_EQ(c.green, 0) << "a layer that is off";
    EXPECT_EQ(c.blue, 0) << "a frozen layer";
    // The ring's top at (20,2), in red as its insert's layer; the arc's bottom at (5,-11).
    auto redNear = [&](QPointF at) {
        const QPoint p = toPixels.map(at).toPoint();
        // One pixel of slack each way allows for rounding and for where the pen's edge falls.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor colour = image.pixelColor(p + QPoint(dx, dy));
                if (colour.red() > 150 && colour.green() < 80) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(redNear({20, 2}));
    EXPECT_TRUE(redNear({5, -11}));

    // Snaps: a line's end and middle, the ring's centre, the arc's middle.
    struct Near {
        QPointF at;
        QPointF snapped;
        frontend::qt::Snap::Kind kind;
    };
    // Each point lies about 0.14 from its target, within the reach of 0.3 passed to snap.
    for (const Near& n : {Near{{9.9, 0.1}, {10, 0}, frontend::qt::Snap::Kind::End},
                          Near{{5.1, 0.1}, {5, 0}, frontend::qt::Snap::Kind::Middle},
                          Near{{20.1, -0.1}, {20, 0}, frontend::qt::Snap::Kind::Centre},
                          Near{{5.1, -10.9}, {5, -11}, frontend::qt::Snap::Kind::Middle}}) {
        const auto snap = scene->snap(n.at, 0.3);
        ASSERT_TRUE(snap.has_value()) << n.at.x() << "," << n.at.y();
        EXPECT_NEAR(snap->at.x(), n.snapped.x(), 1e-9);
        EXPECT_NEAR(snap->at.y(), n.snapped.y(), 1e-9);
        EXPECT_EQ(snap->kind, n.kind);
    }
    // This is the exact middle of the BLUE line, so distance cannot be what rules it out.
    EXPECT_FALSE(scene->snap({5, 8}, 0.3).has_value()) << "nothing snaps on a frozen layer";
    fs::remove_all(folder);
}

}  // namespace
