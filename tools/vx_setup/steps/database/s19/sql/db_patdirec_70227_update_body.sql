
if @numrows > 0
begin
  /* Статус направления по количеству выполненных сеансов */
  if update(QUANTITY_DONE) or update(QUANTITY)
    update PATDIREC set DIR_STATE = case when IsNull(PATDIREC.QUANTITY, 0) = IsNull(PATDIREC.QUANTITY_DONE, 0)
                                          and IsNull(PATDIREC.QUANTITY_DONE, 0) > 0 then 2 else 1 end
      from PATDIREC
      inner join inserted on inserted.PATDIREC_ID = PATDIREC.PATDIREC_ID
     where PATDIREC.DIR_STATE in (1, 2)
  /* Состояние мероприятия плана лечения по статусу направления */
  if update(DIR_STATE)
    update CP_ITEM set ITEM_STATE = case PATDIREC.DIR_STATE when 2 then 'E' when 3 then 'C' else 'A' end
      from inserted
      inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
      inner join CP_ITEM on CP_ITEM.CP_ITEM_ID = PATDIREC.CP_ITEM_ID
end
