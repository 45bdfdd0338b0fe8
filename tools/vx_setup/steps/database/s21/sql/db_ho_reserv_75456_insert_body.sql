  /* the effective dates: the arrival and departure when set, else the planned ones */
  update HO_RESERV
     set FROM_DATE = IsNull(inserted.ARRIVE_DATE, inserted.PLANNED_FROM_DATE),
         TO_DATE = IsNull(inserted.DEPART_DATE, inserted.PLANNED_TO_DATE)
    from HO_RESERV
    join inserted on inserted.HO_RESERV_ID = HO_RESERV.HO_RESERV_ID
  /* the beds of a reservation that becomes current are no longer ready */
  if (UPDATE(RES_STATE))
    update HO_BED
       set READY = 'N'
      from HO_BED
      join HO_RESDET_BEDS on HO_RESDET_BEDS.HO_BED_ID = HO_BED.HO_BED_ID
      join HO_RESDET on HO_RESDET.HO_RESDET_ID = HO_RESDET_BEDS.HO_RESDET_ID
      join inserted on inserted.HO_RESERV_ID = HO_RESDET.HO_RESERV_ID
     where inserted.RES_STATE = 'D'
/* ========= End of custom trigger section ========= */
