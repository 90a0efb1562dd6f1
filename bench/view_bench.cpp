// The time of one frame of the drawing view: 10 thousand and 1 million lines, the whole drawing in
// view and zoomed in on a hundredth of it, painted into an offscreen image as the view paints.
#include <morvane/geometry.h>
#include <qt/view_scene.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr double kSide = 1000.0;

// Lines of up to a fiftieth of the drawing, anywhere in it, on two layers.
std::shared_ptr<const frontend::qt::ViewScene> sceneOf(int lines) {
    static std::map<int, std::shared_ptr<const frontend::qt::ViewScene>> made;
    auto& scene = made[lines];
    if (!scene) {
        morvane::Geometry g;
        g.layers = {{"0", 7, true, false}, {"walls", 1, true, false}};
        std::mt19937 random(42);
        std::uniform_real_distribution<double> at(0.0, kSide);
        std::uniform_real_distribution<double> step(-kSide / 100, kSide / 100);
        g.model.lines.reserve(static_cast<std::size_t>(lines));
        for (int i = 0; i < lines; ++i) {
            morvane::LineEntity line;
            line.layer = static_cast<std::uint32_t>(i % 2);
            line.start = {at(random), at(random), 0.0};
            line.end = {line.start.x + step(random), line.start.y + step(random), 0.0};
            g.model.lines.push_back(line);
        }
        scene = frontend::qt::geometryScene(g);
    }
    return scene;
}

void frame(benchmark::State& state, double zoom) {
    const auto scene = sceneOf(static_cast<int>(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const double scale = 0.95 * std::min(kWidth / kSide, kHeight / kSide) * zoom;
    QTransform toPixels;
    toPixels.translate(kWidth / 2.0, kHeight / 2.0);
    toPixels.scale(scale, -scale);
    toPixels.translate(-kSide / 2, -kSide / 2);
    const QRectF visible = toPixels.inverted().mapRect(QRectF(0, 0, kWidth, kHeight));
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(33, 40, 48));
        scene->paint(painter, toPixels, visible);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void FrameAtExtents(benchmark::State& state) {
    frame(state, 1.0);
}
void FrameZoomedIn(benchmark::State& state) {
    frame(state, 10.0);  // a hundredth of the area
}

BENCHMARK(FrameAtExtents)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameZoomedIn)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    char name[] = "morv_view_bench";
    char* qtArgv[] = {name, nullptr};
    QGuiApplication application(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
