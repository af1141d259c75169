// The source of a group's precompiled-header target: the precompiled header is all it builds.
