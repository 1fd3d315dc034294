# Texture features: the oriented filter bank, its extractor and the template.
list(APPEND features_sources
  src/texture/recursive_gaussian_columns.cpp
  src/texture/filter_bank.cpp
  src/texture/template_texture.cpp
  src/texture/extractor_texture.cpp)
