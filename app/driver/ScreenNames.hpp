#pragma once

// Names the outline's header for the app's screens that carry no title of
// their own and are no tab's first page, in place of their class names.
void registerScreenNames();
