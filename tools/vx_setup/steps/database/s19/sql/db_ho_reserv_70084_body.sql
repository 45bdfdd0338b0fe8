  /* При изменении статуса брони на действующий снимаем признак готовности со всех коек брони */
  if update(RES_STATE)
    update HO_BED
       set READY = 'N'
      from HO_BED
      join HO_RESDET_BEDS on HO_RESDET_BEDS.HO_BED_ID = HO_BED.HO_BED_ID
      join HO_RESDET on HO_RESDET.HO_RESDET_ID = HO_RESDET_BEDS.HO_RESDET_ID
      join inserted on inserted.HO_RESERV_ID = HO_RESDET.HO_RESERV_ID
     where inserted.RES_STATE = 'D'
