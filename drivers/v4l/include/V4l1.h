/* The part of the first Video4Linux interface this driver speaks. The kernel headers
   here no longer carry it, so the three records and five requests are declared as the
   interface defines them. */
#ifndef V4L1_H
#define V4L1_H

#include <linux/ioctl.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct video_capability {
  char name[32];
  int type;
  int channels;
  int audios;
  int maxwidth;
  int maxheight;
  int minwidth;
  int minheight;
};

struct video_clip;

struct video_window {
  uint32_t x, y;
  uint32_t width, height;
  uint32_t chromakey;
  uint32_t flags;
  struct video_clip* clips;
  int clipcount;
};

struct video_picture {
  uint16_t brightness;
  uint16_t hue;
  uint16_t colour;
  uint16_t contrast;
  uint16_t whiteness;
  uint16_t depth;
  uint16_t palette;
};

#define VIDEO_PALETTE_GREY 1
#define VIDEO_PALETTE_RGB24 4
#define VIDEO_PALETTE_YUV420P 15

#define VIDIOCGCAP _IOR('v', 1, struct video_capability)
#define VIDIOCGPICT _IOR('v', 6, struct video_picture)
#define VIDIOCSPICT _IOW('v', 7, struct video_picture)
#define VIDIOCGWIN _IOR('v', 9, struct video_window)
#define VIDIOCSWIN _IOW('v', 10, struct video_window)

#ifdef __cplusplus
}
#endif

#endif /* V4L1_H */
