// The draw's constants that gs.vert passes to gs.frag: the material's
// parameters, the view's values and the LOD bias.
#ifdef GS_FLAT_IN
#define GS_FLAT flat in
#else
#define GS_FLAT flat out
#endif
layout(location = 5) GS_FLAT vec4 flat_tint;
layout(location = 6) GS_FLAT vec4 flat_options;
layout(location = 7) GS_FLAT vec4 flat_light_dir;
layout(location = 8) GS_FLAT vec4 flat_light;
layout(location = 9) GS_FLAT vec4 flat_scale;
layout(location = 10) GS_FLAT vec4 flat_uv_xform;
layout(location = 11) GS_FLAT vec4 flat_chrome_u;
layout(location = 12) GS_FLAT vec4 flat_chrome_v;
// x: the Z modifier's scale (params.depth.x), y: the LOD bias (enhance.w).
layout(location = 13) GS_FLAT vec4 flat_misc;
layout(location = 14) GS_FLAT vec4 flat_viewport;
layout(location = 15) GS_FLAT vec4 flat_shadow;
layout(location = 16) GS_FLAT vec4 flat_view_depth_row;
layout(location = 17) GS_FLAT vec4 flat_shadow_rows[3];
