namespace gfx_placeholder {}
