// Writes the bundle's manifest.ttl and presets.ttl: the plug-in, its UI, and one preset for each of
// the unit's factory presets (the stock kits), labelled with the kit's name and holding its number.
// Usage: q27_lv2_manifest BUNDLE PLUGIN-URI UI-URI BINARY
#include "Q27AU/engine/Q27AudioUnit.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A Turtle string literal's body.
std::string escaped(const std::string& text) {
    // A quote or backslash gets a backslash in front: 5" kit becomes 5\" kit. Going byte by byte
    // suits UTF-8, whose multi-byte characters contain neither byte.
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string presetUri(const std::string& plugin, std::size_t index) {
    // The URI counts from 1 while the stored number counts from 0: the first kit is #preset1 and
    // holds 0. Both files must use this same URI, or the host cannot join a preset's two halves.
    return plugin + "#preset" + std::to_string(index + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: q27_lv2_manifest BUNDLE PLUGIN-URI UI-URI BINARY\n", stderr);
        return 2;
    }
    const std::string bundle = argv[1], plugin = argv[2], ui = argv[3], binary = argv[4];
    // A kit's place in this list fixes both its preset's URI and its number, so a reordered list
    // gives the same URI to another kit.
    const auto& names = q27::Q27AudioUnit::factoryKitNames();

    // A stream that fails to open does not throw; writes to it do nothing, and the check after
    // closing catches it.
    std::ofstream manifest(bundle + "/manifest.ttl");
    manifest << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
             << "<" << plugin << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary
             << "> ;\n    rdfs:seeAlso <q27.ttl> .\n\n"
             << "<" << ui << ">\n    a ui:X11UI ;\n    lv2:binary <" << binary
             << "> ;\n    rdfs:seeAlso <q27.ttl> .\n";
    // The manifest only announces each preset; its label and state are in presets.ttl, where
    // seeAlso sends the host.
    for (std::size_t i = 0; i < names.size(); ++i)
        manifest << "\n<" << presetUri(plugin, i) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << plugin
                 << "> ;\n    rdfs:seeAlso <presets.ttl> .\n";

    std::ofstream presets(bundle + "/presets.ttl");
    presets << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
               "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        presets << "\n<" << presetUri(plugin, i) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << plugin
                << "> ;\n    rdfs:label \"" << escaped(names[i].toStdString()) << "\" ;\n    state:state [\n        <"
                << plugin << "#factoryPreset> \"" << i << "\"^^xsd:int\n    ] .\n";

    // Closing flushes what is still buffered and records a failure in the stream, so the check has
    // to come after it.
    manifest.close();
    presets.close();
    if (!manifest || !presets) {
        std::fprintf(stderr, "q27_lv2_manifest: cannot write into %s\n", bundle.c_str());
        return 1;
    }
    return 0;
}
