#pragma once
// The Annotation Text tool of the image view lives beside its dialog; start-up puts it into
// the view's tool slot.
void RegisterTextAnnotationTool();
