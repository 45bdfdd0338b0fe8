CREATE PROCEDURE dbo.dmFillFactoringLotsMoveTable
  @date_begin datetime,
  @date_end datetime,
  @wh_id int
AS
BEGIN
  SET NOCOUNT ON
  declare @lots_id int, @warehouses_id int, @dev_price numeric(20, 10), @begin_cnt float, @end_cnt float,
    @tmp_lots_move_id int
  declare @moves table (DM_LOTS_ID int, DM_WAREHOUSES_ID int, BEGIN_CNT float, END_CNT float)

  delete tmp_lots_move where session_id = @@spid

  -- the lots of products that are not mixtures
  insert into @moves (DM_LOTS_ID, DM_WAREHOUSES_ID, BEGIN_CNT, END_CNT)
  select w.DM_LOTS_ID, @wh_id,
         dbo.dmGetLotQuantityOnDateFactory(w.DM_LOTS_ID, null, w.DM_WAREHOUSES_ID, @date_begin),
         dbo.dmGetLotQuantityOnDateFactory(w.DM_LOTS_ID, null, w.DM_WAREHOUSES_ID, @date_end)
    from DM_WAREHOUSE w
    inner join DM_LOTS l on l.DM_LOTS_ID = w.DM_LOTS_ID
    inner join DM_MEDS m on m.DM_MEDS_ID = l.DM_MEDS_ID
   where w.DM_WAREHOUSES_ID = @wh_id
     and isnull(m.IS_MIXTURE, 0) = 0

  -- the components of every mixture lot, by their share of it
  insert into @moves (DM_LOTS_ID, DM_WAREHOUSES_ID, BEGIN_CNT, END_CNT)
  select c.DM_LOTS_ID, @wh_id,
         dbo.dmGetLotQuantityOnDateFactory(c.DM_LOTS_ID, w.DM_LOTS_ID, w.DM_WAREHOUSES_ID, @date_begin),
         dbo.dmGetLotQuantityOnDateFactory(c.DM_LOTS_ID, w.DM_LOTS_ID, w.DM_WAREHOUSES_ID, @date_end)
    from DM_WAREHOUSE w
    inner join DM_LOTS l on l.DM_LOTS_ID = w.DM_LOTS_ID
    inner join DM_MEDS m on m.DM_MEDS_ID = l.DM_MEDS_ID
    inner join DM_TRANSFERS c on c.DM_FACTORING_TRANSFERS_ID = l.DM_CREATE_TRANSFERS_ID
   where w.DM_WAREHOUSES_ID = @wh_id
     and m.IS_MIXTURE = 1

  declare MovesCursor cursor local forward_only for
    select mv.DM_LOTS_ID, mv.DM_WAREHOUSES_ID, l.DEV_PRICE, sum(mv.BEGIN_CNT), sum(mv.END_CNT)
      from @moves mv
      inner join DM_LOTS l on l.DM_LOTS_ID = mv.DM_LOTS_ID
     group by mv.DM_LOTS_ID, mv.DM_WAREHOUSES_ID, l.DEV_PRICE
  open MovesCursor
  fetch next from MovesCursor into @lots_id, @warehouses_id, @dev_price, @begin_cnt, @end_cnt
  while @@fetch_status = 0
  begin
    EXEC up_get_id 'TMP_LOTS_MOVE', 1, @tmp_lots_move_id OUTPUT
    -- a lot without an accounting price counts at 0
    insert into TMP_LOTS_MOVE (TMP_LOTS_MOVE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, DEV_PRICE, BEGIN_CNT, END_CNT,
                               SESSION_ID)
    values (@tmp_lots_move_id, @lots_id, @warehouses_id, IsNull(@dev_price, 0), IsNull(@begin_cnt, 0),
            IsNull(@end_cnt, 0), @@spid)
    fetch next from MovesCursor into @lots_id, @warehouses_id, @dev_price, @begin_cnt, @end_cnt
  end
  close MovesCursor
  deallocate MovesCursor
END
