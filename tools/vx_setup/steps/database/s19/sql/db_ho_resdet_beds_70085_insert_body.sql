  /* ѕри вставке нового RES_DET_BED прописываем HO_ROOMCLASS_ID и HO_BED_TYPE_ID, если HO_BED_ID не NULL */
  if update(HO_BED_ID)
    update HO_RESDET_BEDS
       set HO_ROOMCLASS_ID = HO_ROOM.HO_ROOMCLASS_ID,
           HO_BED_TYPE_ID = HO_BED.HO_BED_TYPE_ID
      from HO_RESDET_BEDS
      join inserted on inserted.HO_RESDET_BEDS_ID = HO_RESDET_BEDS.HO_RESDET_BEDS_ID
      join HO_BED on HO_BED.HO_BED_ID = inserted.HO_BED_ID
      join HO_ROOM on HO_ROOM.HO_ROOM_ID = HO_BED.HO_ROOM_ID
