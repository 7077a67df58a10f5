/*
 * Gathers the pages that register themselves and paints them into PNG files. `render` and `draw`
 * produce an ARGB image scaled from units to pixels. `save` writes that image into the output
 * folder and counts it. `main` must set the folder before any page paints, because `save` resolves
 * every file against it; it then runs the chosen pages in the order they registered and prints how
 * many pictures were written.
 */
#include "Gallery.h"

#include <iostream>

namespace Gallery
{
namespace
{
// Empty until main sets it; every saved picture is placed inside it.
juce::File& folder()
{
    static juce::File f;
    return f;
}

int& written()
{
    static int n = 0;
    return n;
}
} // namespace

// A function-local static is built on its first call, so Register objects in other files can push
// pages during static initialisation, whatever order those files are initialised in.
std::vector<Page>& pages()
{
    static std::vector<Page> all;
    return all;
}

juce::Image render (juce::Component& component, float scale, juce::Colour background)
{
    return draw (component.getWidth(), component.getHeight(), scale,
                 [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); }, background);
}

juce::Image draw (int width, int height, float scale, const std::function<void (juce::Graphics&)>& paint,
                  juce::Colour background)
{
    // Each side is rounded and kept at least one pixel; for example, a 100 x 40 component at scale
    // 2 gives 200 x 80, and a zero-width one still gives a 1-pixel-wide image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) width * scale)),
                       juce::jmax (1, juce::roundToInt ((float) height * scale)), true);
    juce::Graphics g (image);
    g.fillAll (background);
    // The transform is added after the background fill, so the paint code works in units while the
    // fill covers every pixel.
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto file = folder().getChildFile (name + ".png");
    // A JUCE FileOutputStream appends to an existing file, so an older picture is deleted first
    // rather than written onto.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        // Any failed write ends the whole program with status 1, so a partial gallery is never
        // reported as done.
        std::exit (1);
    }
    ++written();
}
} // namespace Gallery

// q580_gallery [FOLDER [AREA ...]]: paints every registered area (or those named) into FOLDER
// (default "gallery" in the working folder).
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // A relative FOLDER argument is resolved against the working folder. createDirectory also
    // succeeds when the folder already exists.
    Gallery::folder() = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "gallery");
    if (! Gallery::folder().createDirectory())
    {
        std::cerr << "could not create " << Gallery::folder().getFullPathName() << "\n";
        return 1;
    }

    juce::StringArray wanted;
    for (int i = 2; i < argc; ++i)
        wanted.add (argv[i]);

    // With no area names after the folder, every page is painted.
    for (auto& page : Gallery::pages())
        if (wanted.isEmpty() || wanted.contains (page.area))
            page.paintAll();

    std::cout << Gallery::written() << " pictures in " << Gallery::folder().getFullPathName() << "\n";
    return 0;
}
