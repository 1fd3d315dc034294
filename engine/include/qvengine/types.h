/* Handles, enumerations and parameter ids of the recognition engine. */
#ifndef QV_ENGINE_TYPES_H
#define QV_ENGINE_TYPES_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QVEngine* HEngine;
typedef struct QVModel* HModel;
typedef struct QVShape* HShape;
/* A result begins with its outline: (HShape)hDetails is the outline's handle. */
typedef struct QVRecognitionDetails* HRecognitionDetails;

typedef enum QVTransformType {
  qvttAuto = 0,
  qvttPerspective = 1,
  qvttAffine = 2,
  qvttSimilarity = 3
} QVTransformType;

typedef enum QVRecSpeed {
  qvrsLow = 0,
  qvrsHigh = 256
} QVRecSpeed;

typedef enum QVLrnMode {
  qvlmLowProfile = 0,
  qvlmHighProfile = 1,
  qvlmHighProfileEx = 2 /* also learns texture templates */
} QVLrnMode;

#define QV_ADAPTING_SEP 50000
#define QV_ENHANCE_MASK 50100
#define QV_LRN_MODE 50101
#define QV_USE_TRACKING 50200
#define QV_REC_SPEED 50201
#define QV_REC_TRANSFORM_TYPE 50202

#ifdef __cplusplus
}
#endif

#endif /* QV_ENGINE_TYPES_H */
