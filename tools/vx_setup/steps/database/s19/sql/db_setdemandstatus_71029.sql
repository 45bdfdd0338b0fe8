ALTER PROCEDURE [dbo].[SetDemandStatus]
  @DocId int
AS
DECLARE @DemandId int, @Satisfied float
DECLARE @LineRequested float, @LineSatisfied float, @TotalRequested float, @TotalSatisfied float
DECLARE c CURSOR LOCAL FOR
  SELECT G.DM_DEMANDS_ID
  FROM DM_TRANSFERS T, DM_DEM_GOODS G
  WHERE T.DM_DOC_ID = @DocId AND T.DM_DEM_GOODS_ID = G.DM_DEM_GOODS_ID
  GROUP BY G.DM_DEMANDS_ID
OPEN c
FETCH NEXT FROM c INTO @DemandId
WHILE @@FETCH_STATUS = 0
BEGIN
  SELECT @Satisfied = IsNull(SUM(T.QUANTITY), 0)
  FROM DM_TRANSFERS T, DM_DEM_GOODS G, DM_DOC D
  WHERE G.DM_DEMANDS_ID = @DemandId AND T.DM_DEM_GOODS_ID = G.DM_DEM_GOODS_ID
    AND D.DM_DOC_ID = T.DM_DOC_ID AND D.ACCEPTED = 1
  IF @Satisfied = 0
    UPDATE DM_DEMANDS SET DEMAND_STATE = 'N' WHERE DM_DEMANDS_ID = @DemandId
  IF @Satisfied > 0
  BEGIN
    UPDATE DM_DEMANDS SET DEMAND_STATE = 'P' WHERE DM_DEMANDS_ID = @DemandId
    SELECT @TotalRequested = 0, @TotalSatisfied = 0
    DECLARE g CURSOR LOCAL FOR
      SELECT IsNull(G.QUANTITY, 0),
             IsNull((SELECT SUM(T.QUANTITY)
                     FROM DM_TRANSFERS T, DM_DOC D
                     WHERE T.DM_DEM_GOODS_ID = G.DM_DEM_GOODS_ID
                       AND D.DM_DOC_ID = T.DM_DOC_ID AND D.ACCEPTED = 1), 0)
      FROM DM_DEM_GOODS G
      WHERE G.DM_DEMANDS_ID = @DemandId
      ORDER BY G.DM_DEM_GOODS_ID
    OPEN g
    FETCH NEXT FROM g INTO @LineRequested, @LineSatisfied
    WHILE @@FETCH_STATUS = 0
    BEGIN
      SET @TotalRequested = @TotalRequested + @LineRequested
      IF @LineRequested > @LineSatisfied
        BREAK
      SET @TotalSatisfied = @TotalSatisfied + @LineSatisfied
      FETCH NEXT FROM g INTO @LineRequested, @LineSatisfied
    END
    CLOSE g
    DEALLOCATE g
    IF @TotalRequested > 0 AND @TotalRequested <= @TotalSatisfied
      UPDATE DM_DEMANDS SET DEMAND_STATE = 'S' WHERE DM_DEMANDS_ID = @DemandId
  END
  FETCH NEXT FROM c INTO @DemandId
END
CLOSE c
DEALLOCATE c
