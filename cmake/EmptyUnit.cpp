// Stands in for a layer that has no sources yet, so the layering builds from the start.
