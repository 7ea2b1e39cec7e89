// The library's own subscribers that keep a drawing's defaults and graphics in step with its
// layers (layer_followers.cpp).
#pragma once

struct AppStruct;
struct DrawingStruct;

namespace drawbase::app {

// Subscribes the followers on the application: its drawings are followed from the moment they
// join it until they leave it or it closes. False when the engine refused.
bool SubscribeLayerFollowers(AppStruct* app);
void ReleaseLayerFollowers(AppStruct* app);
// Subscribes (and drops) a drawing's followers on its layer table; false when refused.
bool SubscribeDrawingFollowers(DrawingStruct* drawing);
void ReleaseDrawingFollowers(DrawingStruct* drawing);

}  // namespace drawbase::app
