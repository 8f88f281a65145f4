// The precompiled header of the tree is built with this empty source.
